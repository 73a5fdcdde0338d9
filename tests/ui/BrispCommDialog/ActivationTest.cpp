// Batch activation through the table's embedded activation form, on the
// shipped network with three more inactive cameras: the password form, the
// order of the library calls, the cloud switch, the reports and notices, the
// rows and records afterwards, failures, and a device that goes offline
// while the batch runs.
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QtTest/QTest>

#include "ActiveDeviceDialog.h"
#include "DeviceLogin.h"
#include "DiscoveryFixture.h"

using namespace BrispCommDialog;
using namespace talvix::test;
using W = COnlineDeviceWidget;

namespace {

constexpr const char *kCamera41 = "RUDIC-000000041"; // no cloud
constexpr const char *kCamera42 = "RUDIC-000000042";
// The tool tip text is compared literally, so a change of wording in the form has to be made here
// as well.
const char kRangeTip[] = "Valid password range [8-16]. You can use a combination of numbers, lowercase, uppercase "
                         "and special character for your password with at least two kinds of them contained.";

// What one batch told, as handled on the GUI thread.
struct BatchLog
{
    QStringList finishes; // "address failed code password"
    // Status column as it stood inside the handler of the done signal; a row marked only after
    // that signal would still read Inactive here.
    QStringList statesWhenDone;
    // Counted rather than flagged, so that a batch which announces its end twice fails the test.
    int done = 0;
};

// Fixture with a searched table of seven rows and the activation form of its dialog. Tests type
// into the form, check rows by serial and call Activate; the two signal handlers fill m_log, which
// is read afterwards together with the recorded library calls and the notices.
class ActivationTest : public DiscoveryTest
{
protected:
    void SetUp() override
    {
        DiscoveryTest::SetUp();
        AddDevices({InactiveCamera(kCamera41, 41, false), InactiveCamera(kCamera42, 42, true)});
        m_pWidget = new W(nullptr, 1);
        // Field and CloudBox search this widget, so it must exist before a test types anything.
        // The fixture deletes it itself.
        m_pContent = m_pWidget->GetActiveDeviceDialog()->CreateContentWidget();
        m_pWidget->StartSearch();
        Deliver();
        // The three inactive cameras take the last rows: kNewCamera 4, kCamera41 5 and kCamera42
        // 6. The row numbers expected further down rest on this. If the count is wrong, GoogleTest
        // skips the test body but still runs TearDown.
        ASSERT_EQ(m_pWidget->GetModel()->rowCount(), 7);
        QObject::connect(m_pWidget, &W::SignalActiveDeviceFinish, &m_receiver,
                         [this](QString name, bool failed, int code, QString password) {
                             m_log.finishes << QStringLiteral("%1 %2 %3 %4").arg(name).arg(failed).arg(code).arg(
                                 password);
                         });
        QObject::connect(m_pWidget, &W::SignalDeviceActivationDone, &m_receiver, [this] {
            ++m_log.done;
            m_log.statesWhenDone = Column(*m_pWidget, W::COL_SAFE_STATUS);
        });
    }
    void TearDown() override
    {
        // The content goes before the widget: should it have a Qt parent in there, deleting it
        // first unlinks it, while the other order would delete it twice. Both pointers may still
        // be null if SetUp stopped early, which delete accepts.
        delete m_pContent;
        delete m_pWidget;
        DiscoveryTest::TearDown();
    }

    // Finds a field by its Qt object name. The result is null for an unknown name and callers use
    // it unchecked, so the names must match those in the form.
    QLineEdit *Field(const char *name) { return m_pContent->findChild<QLineEdit *>(name); }
    QCheckBox *CloudBox() { return m_pContent->findChild<QCheckBox *>("m_pCheckBoxEnableZoduLink"); }
    void TypePassword(const QString &password, const QString &confirmation)
    {
        Field("m_pPasswordLEdit")->setText(password);
        Field("m_pPasswordVerLEdit")->setText(confirmation);
    }
    // Rows are looked up by serial at the moment of checking, so callers need no row numbers. Rows
    // not named keep their state.
    void Check(const std::vector<const char *> &serials)
    {
        for (const char *serial : serials)
            SetChecked(*m_pWidget, RowOf(*m_pWidget, serial), true);
    }
    // The wizard's Activate: the form's check, then the batch.
    void Activate()
    {
        // CheckPassword is also the step that writes the typed password and the cloud choice to
        // the dialog's item, so it has to come before OnActivate. A failure here leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(m_pWidget->GetActiveDeviceDialog()->CheckPassword());
        // Cleared after the form's check, so the calls and notices a test compares are those of
        // the batch alone.
        CallRecorder::Clear();
        ViewBroker::CInformationMgr::ClearShownNotices();
        m_pWidget->OnActivate();
        // Delivers events still posted to objects of this thread, so that queued reports are
        // handled before the test reads m_log.
        QCoreApplication::sendPostedEvents();
    }
    // Tries a real login as admin with the given password. An unknown serial and a refused login
    // both give false.
    static bool CanLogIn(const char *serial, const QString &password)
    {
        DeviceSim::Device device;
        if (!Network().FindBySerial(serial, &device))
            return false;
        // Only the local record is changed: it carries the credentials to try.
        device.user = "admin";
        device.password = password.toStdString();
        DLK_DEVICEINFO_V40 info = {};
        const int id = talvix::test::LoginDevice(device, &info);
        // Zero is a valid login id. The session is closed at once, so that a check leaves none
        // open on the device.
        if (id >= 0)
            DLK_Logout(id);
        return id >= 0;
    }
    // False for an unknown serial too, so a false result alone does not prove that the device
    // exists.
    static bool CloudOn(const char *serial)
    {
        DeviceSim::Device device;
        return Network().FindBySerial(serial, &device) && device.cloud.enabled;
    }
    QString StateOf(const char *serial)
    {
        // For a serial without a row RowOf gives -1, and value() then returns an empty string
        // instead of reading out of range.
        return Column(*m_pWidget, W::COL_SAFE_STATUS).value(RowOf(*m_pWidget, serial));
    }
    // Runs a whole batch of the three new cameras and Front Gate and checks
    // what every batch must give.
    void RunBatch(const QString &password, bool cloud)
    {
        TypePassword(password, password);
        CloudBox()->setChecked(cloud);
        // kFrontGate is already active: it counts among the four checked rows but not among the
        // three inactive ones, and the batch must leave it alone.
        Check({kFrontGate, kNewCamera, kCamera41, kCamera42});
        int checked = 0, inactive = 0;
        m_pWidget->CountCheckedDevices(checked, inactive);
        EXPECT_EQ(checked, 4);
        EXPECT_EQ(inactive, 3);
        Activate();

        // Switching off is a write of its own, with 2 in place of 1; an unchecked box does not
        // mean that the call is left out.
        const std::string enable = cloud ? "1" : "2";
        // Last checked row first, each camera's cloud switch right after its
        // activation; none for a camera without cloud support.
        std::vector<std::string> writes;
        // Other library calls are dropped, but the order of the kept ones stays, and that order is
        // what is compared.
        for (const std::string &call : CallRecorder::Texts("Brisp"))
            if (call.find("BRISP_ActivateDevice") != std::string::npos ||
                call.find("BRISP_SetDeviceConfig") != std::string::npos)
                writes.push_back(call);
        EXPECT_EQ(writes, (std::vector<std::string>{
                              std::string("Brisp BRISP_ActivateDevice(\"") + kCamera42 + "\", ***)",
                              std::string("Brisp BRISP_SetDeviceConfig(\"") + kCamera42 + "\", 8, {152, " + enable +
                                  ", ***}, 152, output, 128)",
                              std::string("Brisp BRISP_ActivateDevice(\"") + kCamera41 + "\", ***)",
                              std::string("Brisp BRISP_ActivateDevice(\"") + kNewCamera + "\", ***)",
                              std::string("Brisp BRISP_SetDeviceConfig(\"") + kNewCamera + "\", 8, {152, " + enable +
                                  ", ***}, 152, output, 128)"}));
        // One progress dialog covers the whole batch, not one for each camera.
        EXPECT_EQ(Calls("Widgetry", "CChaseDialog"),
                  std::vector<std::string>{"Widgetry CChaseDialog(\"Processing...\")"});

        // One success report for each activated camera, in batch order. The trailing space shows
        // that a success carries no password, and kFrontGate gets no report.
        EXPECT_EQ(m_log.finishes, (QStringList{"192.0.2.42 0 0 ", "192.0.2.41 0 0 ", "192.0.2.30 0 0 "}));
        EXPECT_EQ(m_log.done, 1);
        EXPECT_EQ(m_log.statesWhenDone, (QStringList{"Active", "Active", "Active", "Active", "Active", "Active",
                                                     "Active"}))
            << "every row is marked before the end of the batch is handled";
        EXPECT_EQ(Notices(), (QStringList{"192.0.2.42: Your device is now actived, write down your password.",
                                          "192.0.2.41: Your device is now actived, write down your password.",
                                          "192.0.2.30: Your device is now actived, write down your password."}));

        for (const char *serial : {kNewCamera, kCamera41, kCamera42})
            EXPECT_TRUE(CanLogIn(serial, password)) << serial;
        // Without this refusal the logins above could pass on a device that accepts any password.
        EXPECT_FALSE(CanLogIn(kNewCamera, QStringLiteral("Wrong#Pass1")));
        EXPECT_EQ(CloudOn(kNewCamera), cloud);
        EXPECT_EQ(CloudOn(kCamera42), cloud);
        EXPECT_FALSE(CloudOn(kCamera41));

        // The records follow with the reports the writes brought.
        EXPECT_EQ(m_pWidget->GetCheckedActiveDevices(),
                  (QList<QPair<QString, int>>{
                      {"192.0.2.11", 8000}, {"192.0.2.30", 8000}, {"192.0.2.41", 8000}, {"192.0.2.42", 8000}}));
        BRISP_DEVICE_INFO_V20 info;
        m_pWidget->GetDeviceInfo(info, RowOf(*m_pWidget, kNewCamera));
        // In this record 0 stands for an activated device.
        EXPECT_EQ(info.byActivated, 0);
        EXPECT_EQ(m_pWidget->GetActivatedRowMap(),
                  (QMap<QString, int>{{"192.0.2.30", 4}, {"192.0.2.41", 5}, {"192.0.2.42", 6}}));
        EXPECT_EQ(m_pWidget->FindActivatedRow("192.0.2.41"), 5);
        EXPECT_EQ(m_pWidget->FindActivatedRow("192.0.2.11"), -1) << "the batch's rows only";
    }

    W *m_pWidget = nullptr;
    QWidget *m_pContent = nullptr;
    // Context object of both connections. The sender is deleted in TearDown, before m_receiver and
    // m_log are destroyed, so no handler can write to a dead log.
    QObject m_receiver;
    BatchLog m_log;
};

TEST_F(ActivationTest, CheckedInactiveDevicesWithTheCloudSwitchedOn)
{
    RunBatch(QStringLiteral("Camera#2024x"), true);
}

// The literal is split after \xAF because a hex escape runs on while hex digits follow, and the c
// of "code1" is one.
TEST_F(ActivationTest, ANonAsciiPasswordWithTheCloudSwitchedOff)
{
    // 15 characters, 17 bytes: the cloud switch checks every byte.
    RunBatch(QString::fromUtf8("Kamera#\xC3\x9Cn\xC3\xAF" "code1"), false);
}

// With only an active device checked nothing is sent, yet the done signal still comes once, so
// whoever waits for the end of the batch gets it.
TEST_F(ActivationTest, NoInactiveRowCheckedRunsAnEmptyBatch)
{
    TypePassword("Camera#2024x", "Camera#2024x");
    Check({kFrontGate});
    Activate();
    EXPECT_TRUE(Calls("Brisp", "BRISP_ActivateDevice").empty());
    EXPECT_TRUE(m_log.finishes.isEmpty());
    EXPECT_EQ(m_log.done, 1);
    EXPECT_TRUE(m_pWidget->GetActivatedRowMap().isEmpty());
}

TEST_F(ActivationTest, TheFormRefusesWeakOrDifferingPasswordsAndStartsNothing)
{
    CActiveDeviceDialog *dialog = m_pWidget->GetActiveDeviceDialog();
    Check({kNewCamera});
    // The range rule comes before the comparison: "onlyletters" with "whatever" breaks both and
    // gets the range tip. "short1A" has 7 characters, one too few; "onlyletters" is long enough
    // but holds one kind only. The comparison is case-sensitive.
    const struct
    {
        const char *password, *confirmation;
        const char *tip; // null: accepted
        const char *field;
    } cases[] = {
        {"", "", kRangeTip, "m_pPasswordLEdit"},
        {"short1A", "short1A", kRangeTip, "m_pPasswordLEdit"},
        {"onlyletters", "whatever", kRangeTip, "m_pPasswordLEdit"},
        {"Camera#2024x", "camera#2024x", "The password you typed do not match.", "m_pPasswordVerLEdit"},
        {"Camera#2024x", "", "The password you typed do not match.", "m_pPasswordVerLEdit"},
    };
    for (const auto &c : cases) {
        CallRecorder::Clear();
        TypePassword(c.password, c.confirmation);
        EXPECT_FALSE(dialog->CheckPassword()) << c.password;
        // The tip is expected at the top left corner of the field at fault, in screen coordinates.
        const QPoint at = Field(c.field)->mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(Calls("Widgetry", "CToolTip::ShowText"),
                  std::vector<std::string>{"Widgetry CToolTip::ShowText(\"" + std::string(c.tip) + "\", " +
                                           std::to_string(at.x()) + ", " + std::to_string(at.y()) + ")"})
            << c.password;
    }
    EXPECT_TRUE(Calls("Brisp", "BRISP_ActivateDevice").empty());
}

// The form on its own, over an item of the test's.
TEST_F(ActivationTest, TheFormWritesItsItemOnlyWhenThePasswordPassesAndShowsItsStrength)
{
    // Declared before the dialog, which keeps a pointer to it, so it outlives the dialog; the
    // content, declared last, goes first.
    tagBrispActivateItem item;
    item.strPassword = "untouched";
    CActiveDeviceDialog dialog(nullptr, &item);
    std::unique_ptr<QWidget> content(dialog.CreateContentWidget());
    auto *password = content->findChild<QLineEdit *>("m_pPasswordLEdit");
    auto *confirmation = content->findChild<QLineEdit *>("m_pPasswordVerLEdit");
    auto *cloud = content->findChild<QCheckBox *>("m_pCheckBoxEnableZoduLink");
    ASSERT_TRUE(password && confirmation && cloud);
    EXPECT_EQ(password->maxLength(), 16);
    EXPECT_EQ(confirmation->maxLength(), 16);
    EXPECT_EQ(content->findChild<QLabel *>("label_10")->text(), QStringLiteral("admin"));
    EXPECT_FALSE(cloud->isChecked());

    // All images are brought to one format because QImage treats images of different formats as
    // unequal.
    const QImage grey = QImage(":/Talvix/Icon/Images/Public/Icon/grey.png").convertToFormat(QImage::Format_ARGB32);
    const QImage red = QImage(":/Talvix/Icon/Images/Public/Icon/red.png").convertToFormat(QImage::Format_ARGB32);
    const QImage yellow = QImage(":/Talvix/Icon/Images/Public/Icon/yellow.png").convertToFormat(QImage::Format_ARGB32);
    const QImage green = QImage(":/Talvix/Icon/Images/Public/Icon/green.png").convertToFormat(QImage::Format_ARGB32);
    // A missing resource loads as a null image, and two null images compare equal, so an empty
    // label would pass for a coloured bar.
    ASSERT_FALSE(grey.isNull() || red.isNull() || yellow.isNull() || green.isNull());
    // Gives one letter for each bar (g grey, r red, y yellow, G green, ? for another picture),
    // then a space and the label's word, as in "yyg Medium".
    auto meter = [&content, &grey, &red, &yellow, &green] {
        QString bars;
        for (const char *name : {"m_pLabelLevel1", "m_pLabelLevel2", "m_pLabelLevel3"}) {
            const QImage shown =
                content->findChild<QLabel *>(name)->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
            bars += shown == grey ? 'g' : shown == red ? 'r' : shown == yellow ? 'y' : shown == green ? 'G' : '?';
        }
        return bars + " " + content->findChild<QLabel *>("m_pLabelLevel")->text();
    };
    EXPECT_EQ(meter(), "ggg ");
    // The number of character kinds sets the level: two in "abcdefg1" are Weak, three in
    // "abcdefG1" Medium, four in "abcdeG1!" Strong. Doubling that last one to 16 characters
    // changes nothing.
    const struct
    {
        const char *typed, *meter;
    } levels[] = {
        {"abcdefg1", "rgg Weak"},
        {"abcdefG1", "yyg Medium"},
        {"abcdeG1!", "GGG Strong"},
        {"abcdefgh", "ggg "},
        {"abcdeG1!abcdeG1!", "GGG Strong"},
    };
    // The same field is retyped each time, so "abcdefgh" right after a strong password also shows
    // that the bars and the word are cleared again.
    for (const auto &l : levels) {
        password->setText(l.typed);
        EXPECT_EQ(meter(), l.meter) << l.typed;
    }
    confirmation->setText("abc");
    EXPECT_EQ(meter(), "GGG Strong") << "the confirmation does not move the meter";

    // Both fields agree, so the refusal can only come from the password rule, and the item must
    // keep its old text.
    password->setText("abcdefg");
    confirmation->setText("abcdefg");
    EXPECT_FALSE(dialog.CheckPassword());
    EXPECT_EQ(item.strPassword, QStringLiteral("untouched"));
    // A weak password is taken.
    password->setText("abcdefg1");
    confirmation->setText("abcdefg1");
    EXPECT_TRUE(dialog.CheckPassword());
    EXPECT_EQ(item.strPassword, QStringLiteral("abcdefg1"));
    EXPECT_FALSE(item.bEnableCloud);
    cloud->setChecked(true);
    EXPECT_TRUE(dialog.CheckPassword());
    EXPECT_TRUE(item.bEnableCloud);
}

TEST_F(ActivationTest, AFailedActivationSkipsTheCloudStepWithTheLibrarysText)
{
    TypePassword("Camera#2024x", "Camera#2024x");
    CloudBox()->setChecked(true);
    Check({kNewCamera, kCamera42});
    // The error meets the first activation, which is kCamera42 as the lower row; the next call,
    // for kNewCamera, succeeds. The batch therefore goes on after a failure.
    BrispTest::InjectError("BRISP_ActivateDevice", 2005);
    Activate();
    EXPECT_EQ(Calls("Brisp", "BRISP_SetDeviceConfig"),
              std::vector<std::string>{std::string("Brisp BRISP_SetDeviceConfig(\"") + kNewCamera +
                                       "\", 8, {152, 1, ***}, 152, output, 128)"});
    EXPECT_EQ(m_log.finishes, (QStringList{"192.0.2.42 1 2005 ", "192.0.2.30 0 0 "}));
    EXPECT_EQ(Notices(), (QStringList{"192.0.2.42: Operate failed! The device does not respond. It may be offline.",
                                      "192.0.2.30: Your device is now actived, write down your password."}));
    EXPECT_EQ(StateOf(kCamera42), QStringLiteral("Inactive"));
    EXPECT_EQ(StateOf(kNewCamera), QStringLiteral("Active"));
    EXPECT_EQ(m_log.done, 1);
}

TEST_F(ActivationTest, AFailedCloudSwitchReportsTwiceWithThePasswordOnlyInTheFailure)
{
    const QString password = QStringLiteral("Camera#2024x");
    TypePassword(password, password);
    CloudBox()->setChecked(true);
    Check({kNewCamera});
    BrispTest::InjectError("BRISP_SetDeviceConfig", 2008);
    Activate();
    // The activation itself succeeded, so one camera gives two reports: the failure of the switch
    // with code 2008, then the success. The row is marked Active and the password works.
    EXPECT_EQ(m_log.finishes, (QStringList{"192.0.2.30 1 2008 " + password, "192.0.2.30 0 0 "}));
    EXPECT_EQ(Notices(), (QStringList{"192.0.2.30: Operate failed! The device does not support this function.",
                                      "192.0.2.30: Your device is now actived, write down your password."}));
    EXPECT_EQ(StateOf(kNewCamera), QStringLiteral("Active"));
    EXPECT_TRUE(CanLogIn(kNewCamera, password));
    for (const std::string &call : CallRecorder::Texts())
        EXPECT_EQ(call.find(password.toStdString()), std::string::npos) << call;
}

// The device of the first checked row goes offline; the batch reaches it
// last, after the report of its loss has removed its row and moved the rows
// behind it up.
TEST_F(ActivationTest, ADeviceGoingOfflineMidBatchShiftsNoOtherRowsMarkOrMapping)
{
    TypePassword("Camera#2024x", "Camera#2024x");
    Check({kNewCamera, kCamera41, kCamera42});
    ASSERT_TRUE(Network().SetOnline(kNewCamera, false));
    // Taken before the batch from rows 0 to 3, which lie above the removed row and must not
    // change.
    const QStringList before = Column(*m_pWidget, W::COL_SAFE_STATUS).mid(0, 4);
    Activate();

    EXPECT_EQ(RowOf(*m_pWidget, kNewCamera), -1);
    // The lost camera has no row left when its turn comes, but its failure is still reported under
    // its address.
    EXPECT_EQ(m_log.finishes, (QStringList{"192.0.2.42 0 0 ", "192.0.2.41 0 0 ", "192.0.2.30 1 2005 "}));
    EXPECT_EQ(Column(*m_pWidget, W::COL_SERIAL).mid(4), (QStringList{kCamera41, kCamera42}));
    EXPECT_EQ(Column(*m_pWidget, W::COL_SAFE_STATUS), before + QStringList({"Active", "Active"}));
    // With row 4 gone, kCamera41 moves from 5 to 4 and kCamera42 from 6 to 5. Row numbers kept
    // from the start of the batch would point one row too far.
    EXPECT_EQ(m_pWidget->GetActivatedRowMap(), (QMap<QString, int>{{"192.0.2.41", 4}, {"192.0.2.42", 5}}));
    EXPECT_EQ(m_pWidget->FindActivatedRow("192.0.2.30"), -1);
    BRISP_DEVICE_INFO_V20 info;
    m_pWidget->GetDeviceInfo(info, 4);
    EXPECT_STREQ(info.szSerialNO, kCamera41);
    EXPECT_EQ(info.byActivated, 0);
    int checked = 0, inactive = 0;
    m_pWidget->CountCheckedDevices(checked, inactive);
    // The check marks move with their rows, and the removed row no longer counts.
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(inactive, 0);
}

} // namespace
