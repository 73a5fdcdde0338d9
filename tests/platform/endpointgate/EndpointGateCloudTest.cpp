/*
 * Logs in to a simulated cloud through Mid_Login, first by operating the real Qt login dialog and
 * then with scripted answers, and reads the account back through GetUserInfo. The fixture gives
 * each test the same two areas and single account, and clears the settings, scripts and recorded
 * calls shared across tests. An answer, typed or scripted, has to be arranged before Mid_Login is
 * called, because the call consumes it before returning. The login tests then check the returned
 * token, the captured log events and the recorded calls, where no password may appear.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneTest.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"
#include "SaidWhere.h"

namespace {

class EndpointGateCloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset calls act on state outside the fixture object, so a script or injected error
        // left by one test would otherwise reach the next.
        EndpointGateTest::Reset();
        SkyvaneTest::Reset();
        CallRecorder::Clear();
        DeviceSim::CloudTable cloud;
        cloud.areas = {{1, "USA", "192.0.2.201"}, {2, "Europe", "192.0.2.202"}};
        // The account exists in area 1 only, so the right name and password must still fail when
        // area 2 is chosen.
        cloud.accounts = {{"owner", "Pw#1", 1}};
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetDevices({}, nullptr, &cloud));
    }
    void TearDown() override
    {
        EndpointGateTest::Reset();
        SkyvaneTest::Reset();
        DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    }
    dal::CSkyvaneOpenSdkDataComm comm;
};

// Once the login dialog is up, acts on it as the operator would; fails the
// test when none comes.
void WhenDialog(std::function<void(QDialog *)> action, int tries = 500)
{
    // The timer fires only while an event loop runs, which here is the one turning inside
    // Mid_Login. The action is copied into the timer because this function has returned by then.
    // With 500 tries there are at most 501 looks, 10 ms apart, so a missing dialog is reported
    // after about five seconds.
    QTimer::singleShot(10, [action, tries] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()); dialog && dialog->isVisible())
            action(dialog);
        else if (tries > 0)
            WhenDialog(action, tries - 1);
        else
            ADD_FAILURE() << "no login dialog";
    });
}

// Types into the dialog's fields and presses one of its buttons.
void Answer(QDialog *dialog, const QString &name, const QString &password, QDialogButtonBox::StandardButton button)
{
    const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>();
    // The fields are told apart by position only, name first and password second, so the count is
    // checked before indexing. A failed ASSERT leaves this function but not its caller.
    ASSERT_EQ(fields.size(), 2);
    fields[0]->setText(name);
    fields[1]->setText(password);
    dialog->findChild<QDialogButtonBox *>()->button(button)->click();
}

} // namespace

// A wrong answer keeps the dialog open with a line that says so, until a
// right one is given or the operator cancels; the log has a Warn line with
// what the dialog said and the account's name, never the password.
TEST_F(EndpointGateCloudTest, TheLoginDialogSaysWhenTheAccountOrPasswordIsWrong)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    // Each case is first refused with Pw#2 and then given the right owner and Pw#1. With Cancel as
    // the second button those correct fields must be ignored, so no token comes back.
    const struct
    {
        const char *name;
        QDialogButtonBox::StandardButton after; // what the operator does once told
        bool token;
    } cases[] = {
        {"owner", QDialogButtonBox::Ok, true},
        {"", QDialogButtonBox::Ok, true},
        {"nobody", QDialogButtonBox::Cancel, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int wrongShown = 0;
        // Queued before Mid_Login, which does not return while the dialog is open. Capturing by
        // reference works because the action runs during that call, while the case and the counter
        // are still alive.
        WhenDialog([&](QDialog *dialog) {
            auto *wrong = dialog->findChild<QLabel *>(QStringLiteral("CloudLoginError"));
            if (wrong == nullptr) {
                // FAIL only leaves this lambda. Without the reject the dialog would stay open and
                // Mid_Login would never return.
                dialog->reject();
                FAIL() << "the dialog has no line for a wrong answer";
            }
            EXPECT_FALSE(wrong->isVisible()) << "nothing is wrong yet";
            const QSize before = dialog->size();
            Answer(dialog, QString::fromLatin1(c.name), QStringLiteral("Pw#2"), QDialogButtonBox::Ok);
            // Lets pending layout and paint events run, so that the size and geometry read below
            // are those after the refusal.
            QCoreApplication::processEvents();
            EXPECT_EQ(before, dialog->size()) << "the line had its room from the start";
            if (!dialog->isVisible())
                FAIL() << "a wrong answer closed the dialog";
            EXPECT_TRUE(wrong->isVisible());
            EXPECT_EQ(wrong->text(), QStringLiteral("The account or password is wrong."));
            EXPECT_TRUE(dialog->rect().contains(wrong->geometry())) << "the line shows whole";
            // Being visible is not enough: a label narrower than its text, or lower than its size
            // hint, would show the message cut off.
            EXPECT_GE(wrong->width(), wrong->fontMetrics().horizontalAdvance(wrong->text()));
            EXPECT_GE(wrong->height(), wrong->sizeHint().height());
            EXPECT_TRUE(dialog->findChildren<QLineEdit *>().at(1)->text().isEmpty()) << "the password is asked again";
            // Reached only when the action did not bail out early, so the count of 1 checked after
            // the login proves that the refusal was really seen.
            ++wrongShown;
            Answer(dialog, QStringLiteral("owner"), QStringLiteral("Pw#1"), c.after);
        });
        // Keeps the Warn lines of the previous case out of this one's exact comparison.
        capture->Clear();
        std::string token;
        EXPECT_EQ(comm.Mid_Login(token), c.token);
        EXPECT_EQ(!token.empty(), c.token);
        EXPECT_EQ(wrongShown, 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is closed";
        std::vector<std::string> warned;
        for (const Zezoz::CCapturedLogEvent &event : capture->Events()) {
            // The shared start of both passwords, so one search covers the wrong and the right
            // one.
            EXPECT_EQ(event.message.find("Pw#"), std::string::npos) << event.message;
            if (event.level == "WARN") {
                warned.push_back(event.message);
                EXPECT_TRUE(talvix::test::LoggedWhereItIsWritten(event));
            }
        }
        // Exactly one line is expected, for the first answer; neither the right answer nor the
        // cancel adds another. The empty name gives "login of [] is refused".
        EXPECT_EQ(warned, std::vector<std::string>{"The cloud account login of [" + std::string(c.name) +
                                                   "] is refused: The account or password is wrong."});
    }
    capture->Detach();
    // The recorder is not cleared between cases, so this covers the calls of all three logins.
    for (const std::string &text : CallRecorder::Texts()) {
        EXPECT_EQ(text.find("Pw#1"), std::string::npos) << text;
        EXPECT_EQ(text.find("Pw#2"), std::string::npos) << text;
    }
}

// The failing rows depart from the good login by area, password, name, an area that is not a
// number, or a cancel. An unset area still finds the owner of area 1.
TEST_F(EndpointGateCloudTest, LoginChecksTheAccountInTheChosenArea)
{
    const struct
    {
        const char *area; // login parameter 1; null: unset
        const char *name;
        const char *password;
        bool cancel;
        bool token;
    } cases[] = {
        {"1", "owner", "Pw#1", false, true},
        {nullptr, "owner", "Pw#1", false, true},
        {"2", "owner", "Pw#1", false, false},
        {"1", "owner", "Pw#2", false, false},
        {"1", "nobody", "Pw#1", false, false},
        {"x1", "owner", "Pw#1", false, false},
        {"1", "", "", true, false},
    };
    auto capture = Zezoz::CCaptureAppender::Attach();
    for (const auto &c : cases) {
        // Drops the area set by the row before; otherwise the row with no area would follow one
        // that set "1" and could pass because of it.
        SkyvaneTest::Reset();
        capture->Clear();
        if (c.area)
            NetSkyvaneSetLoginParams(SKYVANE_PARAM_AREA, c.area);
        if (c.cancel)
            EndpointGateTest::ScriptCloudLoginCancel();
        else
            EndpointGateTest::ScriptCloudLogin(c.name, c.password);
        // Starts out filled, so a failed login has to empty the token and not merely leave it
        // alone.
        std::string token = "stale";
        EXPECT_EQ(comm.Mid_Login(token), c.token) << c.name << " " << (c.area ? c.area : "-");
        EXPECT_EQ(!token.empty(), c.token) << c.name;
        // Shows that Mid_Login took the scripted answer, so none is left over for the next row.
        EXPECT_EQ(EndpointGateTest::PendingCloudLogins(), 0);
        // A refused answer is logged, as the dialog's is; a cancel is none.
        size_t refusals = 0;
        for (const Zezoz::CCapturedLogEvent &event : capture->Events())
            refusals += event.level == "WARN" && event.message.find("] is refused: ") != std::string::npos;
        // The conditional applies to the whole test before it: area "2" expects 1 refusal, while a
        // successful login and a cancel both expect 0.
        EXPECT_EQ(refusals, !c.token && !c.cancel ? 1u : 0u) << c.name << " " << (c.area ? c.area : "-");
    }
    capture->Detach();
    for (const std::string &text : CallRecorder::Texts())
        EXPECT_EQ(text.find("Pw#1"), std::string::npos) << text;
}

TEST_F(EndpointGateCloudTest, UserInfoNamesTheTokensAccount)
{
    tagSkyvaneUserInfo info;
    // No token has been set yet, so the call must fail and leave an error from the Skyvane module.
    EXPECT_FALSE(comm.GetUserInfo(info));
    EXPECT_EQ(Zezoz::Error::GetLastError().module, kModuleSkyvane);

    EndpointGateTest::ScriptCloudLogin("owner", "Pw#1");
    std::string token;
    ASSERT_TRUE(comm.Mid_Login(token));
    // GetUserInfo takes no token argument, so the token from the login is set here before the
    // account is asked for.
    NetSkyvaneSetAccessToken(token);
    ASSERT_TRUE(comm.GetUserInfo(info));
    EXPECT_EQ(info.strUserName, "owner");

    // The same call has just succeeded with this token, so the failure below can come only from
    // the injected error.
    EndpointGateTest::InjectError("dal::CSkyvaneOpenSdkDataComm::GetUserInfo", kModuleSkyvane, SKYVANE_ERR_NETWORK);
    EXPECT_FALSE(comm.GetUserInfo(info));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_NETWORK}));
}
