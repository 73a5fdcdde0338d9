// The picture and clip browsers over a temporary "Local" index and the
// entity model's groups: search by camera and group, the one-month rule,
// tool tips, clicks and pages, save as, the picture viewer, removal,
// printing, a clip whose row is gone, the dialogs' buttons, and the player
// they open: its sizes, closing, files opened and dropped, and snapshots.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "BaseDBConn.h"
#include "DelegateFixture.h"
#include "EventBound.h"
#include "GroupManagerDelegate.h"
#include "LocalDataManager.h"
#include "LocalDataManagerDelegate.h"
#include "LocalFile.h"
#include "PluginInterface.h"
#include "PluginViewProvider.h"
#include "SystemManagerDelegate.h"
#include "MutiPrintDialog.h"
#include "SnapShotDisplayPicture.h"
#include "SnapShotExplorer.h"
#include "VedioDisplay.h"
#include "VedioExplorer.h"
#include "AppPluginList.h"
#include "BasePlayWnd.h"
#include "MainWindow.h"
#include "MainWindowManager.h"
#include "SystemManager.h"
#include "TestClips.h"
#include "SaidWhere.h"
#include "ToldFailures.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/LogCapture.h"
#include <QDragEnterEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <functional>
#include <chrono>
#include <tuple>
#include "BasePlayWnd.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/PageInfo.h"
#include "widgetry/PicLabelList.h"
#include "widgetry/PrintManager.h"
#include "widgetry/SnapShotDialog.h"
#include "widgetry/ToolButton.h"
#include "widgetry/WarningDlg.h"

using namespace talvix;

namespace {

// The bound of a wait for the stand-in devices' pictures: only a run that
// never shows them meets it, also in a sanitizer build on a loaded machine.
constexpr int kWaitMs = talvix::test::kEventBoundMs;

// The tests place their rows at this second or at small offsets from it, so that a search range
// can be chosen to take in or leave out an exact row.
const int64_t kTime = 1700000000; // 2023-11-14 22:13:20 UTC

// Fixture for tests that drive the explorers and the player against real singletons, a database in
// the test's own folder and fake devices. SetUp builds one group with two cameras and hands the
// delegates to the controller. The tests then add rows through Index(), pick a tree row and a
// range with Choose(), and read back what was told through Notices(). Since the singletons and
// hooks are process-wide, what SetUp puts in place has to be undone in TearDown, or the next test
// would start with it.
class PanesTest : public test::DelegateTest
{
protected:
    // Builds from the bottom up: the base fixture, the settings folder, the database, the local
    // index, the group with its cameras, and last the controller that is given the delegates. Each
    // step uses the ones before it, so a failed assertion ends the setup at that point.
    void SetUp() override
    {
        DelegateTest::SetUp();
        // A fatal failure in the base's SetUp only returns from that function, so it has to be
        // asked for here before going on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // The player's file dialog keeps its state in the user's settings:
        // ours, not the account's.
        ASSERT_TRUE(m_settings.isValid());
        // The path is process-wide and applies to QSettings objects created after this call, so it
        // is set before any test can make an explorer or a player.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        // The database is made before Init() runs on it. The check of Index() two lines on matters
        // because the tests and helpers call through that pointer without testing it.
        ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("Local"));
        Local()->Init();
        ASSERT_NE(Index(), nullptr);
        // One group "Door" with two cameras on device "dev1". Their order fixes the numbers used
        // throughout: camera 0 is m_cameras[0], the first child row of the group in the tree, and
        // camera 1 the second.
        m_group = AddDevice("dev1", "Door", 2);
        ASSERT_TRUE(m_group);
        m_cameras = Cameras(m_group);
        ASSERT_EQ(m_cameras.size(), 2u);
        Settle();
        auto *controller = ViewBroker::CPublicClientController::CreateInstance();
        // The controller gets the plain addresses of two members of the fixture. TearDown deletes
        // the controller before these members are destroyed, which keeps the pointers valid for as
        // long as it can use them.
        controller->InitController(nullptr, &m_localDelegate);
        controller->InitManager(nullptr, nullptr, &m_groupDelegate);
        // Many tests compare the whole list of notices with an expected one, so anything told
        // during the setup has to be dropped here.
        ViewBroker::CInformationMgr::ClearShownNotices();
        // A warning that asks a question is answered with 1 at once. Without the hook a removal
        // would wait for a user to press a button, and the test would not go on.
        Widgetry::CWarningDlg::SetAnswerHookForTest([](const Widgetry::CWarningDlg::Message &) { return 1; });
    }
    // Runs after a failed setup or test body as well, so it must cope with a fixture that is only
    // partly built. Windows go first, while the controller and the index they work with still
    // exist; then the controller, the hooks, the local data and its singletons, and the base
    // fixture last.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->parent() == nullptr)
                delete w;
        // The instance is missing when SetUp stopped at an assertion before creating it. The two
        // calls undo InitManager and InitController in the reverse order.
        if (auto *controller = ViewBroker::CPublicClientController::Instance()) {
            controller->UnitManager();
            controller->UninitController();
        }
        ViewBroker::CPublicClientController::DeleteInstance();
        // The answer hook and the PDF file name are static state of the toolkit, so they are reset
        // whether or not this test set them.
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        Widgetry::CPrintManager::SetPdfFileForTest(QString());
        Local()->Uninit();
        // Destroying the singletons makes the next test create new ones over its own folder.
        // Uninit() has to come before, while the manager is still there to be called.
        Zezoz::CSingleton<CLocalDataManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<CLocalDBConn>::DestroyInstanceForTest();
        DelegateTest::TearDown();
    }

    static CLocalDataManager *Local() { return Zezoz::CSingleton<CLocalDataManager>::Instance(); }
    static ILocalFile *Index() { return Local()->GetLocalFile(); }
    // Brings the model and the widgets up to date after a change made by the test: it runs the
    // base's two steps and then one pass of the event loop for what is still queued. Call it
    // between changing devices or groups and looking at the result.
    void Settle()
    {
        Pump();
        FlushNotifications();
        QCoreApplication::processEvents();
    }
    // Joins without adding a separator, so m_dir has to end in one. The tests rely on that when
    // they compare QFileInfo::absolutePath() of a stored file with FilePath("clips").
    QString FilePath(const QString &name) const { return QString::fromStdString(m_dir) + name; }
    // What the device plug-in answers of the channel: the file of its
    // picture and whether its device is logged in (operations 32 and 30).
    void SetChannel(const StrGUID &guid, const QString &picture, bool online)
    {
        // A channel that was found has to be given back with ReleaseChannel(), as at the end of
        // this function. The cast below holds because the fixture's device manager hands out fake
        // channels.
        IAbstractChannel *channel = m_devices->FindChannel(guid);
        ASSERT_NE(channel, nullptr);
        auto *fake = static_cast<fakes::FakeChannel *>(channel);
        // The values are read, changed in two places and written back as a whole, so that the
        // other answers of the channel stay as they were.
        fakes::FakeChannelValues values = fake->Values();
        values.texts[32] = picture.toStdString();
        values.flag30 = online;
        fake->SetValues(values);
        m_devices->ReleaseChannel(channel);
    }
    // A picture file of that many bytes, entered for the camera.
    int AddPicture(int camera, const QString &name, int64_t time, int sizeKB)
    {
        // The file holds a single byte whatever sizeKB says: the size goes into the row only, and
        // the tool tip shows it from there. The temporary stream is closed at the end of this
        // statement, so the file is complete before its row is added.
        std::ofstream(FilePath(name).toStdString()) << "p";
        return Index()->AddPictureFile(m_cameras[camera]->GetID(), name.toStdString(),
                                       FilePath(name).toStdString(), time, sizeKB);
    }

    // Chooses the tree row (a camera, or the group for -1) and the range.
    void Choose(CExplorer &explorer, int camera, const QDateTime &start, const QDateTime &stop)
    {
        // Sets the same widgets a user would set, but does not search: the caller still has to
        // call OnSearch() or press Enter. The model's row 0 is the fixture's only group, and a
        // camera is a child row of it, so Choose(explorer, 1, ...) selects the second camera.
        CTreeViewWidget *tree = explorer.GetUi().m_pGroupTreeViewWidget;
        const QModelIndex group = explorer.GetEncodeLogicModel()->index(0, 0);
        tree->SetCurrentIndex(camera < 0 ? group : explorer.GetEncodeLogicModel()->index(camera, 0, group));
        explorer.GetUi().m_pEditStartDateTime->setDateTime(start);
        explorer.GetUi().m_pEditStopDateTime->setDateTime(stop);
    }
    // Gives local time, as the date and time editors show it. The expected tool tips are formatted
    // from the same function, so the tests do not depend on the time zone of the machine.
    static QDateTime At(int64_t t) { return QDateTime::fromSecsSinceEpoch(t); }
    // The texts of the notices at the lower right of the screen, oldest first, since the last
    // ClearShownNotices(). Records of other kinds, such as a snapshot shown there, are passed
    // over, so an exact comparison is not disturbed by them.
    static QStringList Notices()
    {
        QStringList texts;
        for (const auto &record : ViewBroker::CInformationMgr::GetRecords())
            if (record.strKind == "ShowInformationAtScreenRightBottom")
                texts.append(record.strText);
        return texts;
    }

    // The two delegates are lent to the controller by address. Members are destroyed after
    // TearDown has run, which is what lets them outlive it.
    CGroupManagerDeletage m_groupDelegate;
    CLocalDataManagerDelegate m_localDelegate;
    // Holds the settings that the file dialog writes; the folder and its content are removed when
    // the fixture is destroyed.
    QTemporaryDir m_settings;
    GroupRef m_group;
    std::vector<CameraRef> m_cameras;
};

// Four rows cover the cases: two of the first camera inside the range, one of the second camera,
// and one 40 days later that no range used here reaches.
TEST_F(PanesTest, SearchByCameraAndByGroupWithToolTips)
{
    // A size of 0 is entered on purpose: the tool tip checked below shows it as 1 KB, while 1536
    // is shown unchanged.
    AddPicture(0, "a.jpg", kTime, 0);
    AddPicture(0, "b.jpg", kTime + 60, 1536);
    AddPicture(1, "c.jpg", kTime + 120, 7);
    AddPicture(0, "late.jpg", kTime + 86400 * 40, 1);
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Widgetry::CPicLabelList *list = pane->GetPicList();
    EXPECT_EQ(explorer.GetUi().m_plabelName->text(), "Local Snapshot Files");
    // The default end of the range is the last second of a day, so that a search with untouched
    // fields takes in that whole day.
    EXPECT_EQ(explorer.GetUi().m_pEditStopDateTime->time(), QTime(23, 59, 59));

    // Both ends of the range count: a.jpg lies exactly on the start and b.jpg exactly on the stop,
    // and 2 rows are expected.
    Choose(explorer, 0, At(kTime), At(kTime + 60));
    explorer.OnSearch();
    ASSERT_EQ(pane->GetRecordCount(), 2u);
    const QList<unsigned int> serials = pane->GetListLsh();
    EXPECT_EQ(list->GetPicTip(serials[0]),
              "Name: a.jpg\nPath: " + FilePath("a.jpg") + "\nSize(KB):1\nCreate Time: " +
                  At(kTime).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_TRUE(list->GetPicTip(serials[1]).contains("Size(KB):1536\n"));
    // isVisibleTo() is used since the explorer itself is never shown here. isVisible() would be
    // false for every child, whatever the search did with the page bar.
    EXPECT_TRUE(explorer.GetUi().pPageInfo->isVisibleTo(&explorer));

    // With the group chosen, the pictures of both cameras are found: a.jpg and b.jpg of the first,
    // and c.jpg of the second, which lies on the end of the range.
    Choose(explorer, -1, At(kTime), At(kTime + 120));
    explorer.OnSearch();
    EXPECT_EQ(pane->GetRecordCount(), 3u);
    EXPECT_EQ(list->GetAllPicLsh().size(), 3);

    // Nothing found: no labels and no page bar.
    Choose(explorer, 1, At(kTime + 200), At(kTime + 300));
    explorer.OnSearch();
    EXPECT_EQ(list->GetAllPicLsh().size(), 0);
    EXPECT_FALSE(explorer.GetUi().pPageInfo->isVisibleTo(&explorer));
}

// A month counts to the same day of the next month, or to that month's last day when it is
// shorter. From 31 January 10:00:00 the limit is 28 February 10:00:00 in 2023 and 29 February
// 10:00:00 in the leap year 2024.
TEST_F(PanesTest, RangeOfOneMonthAtMost)
{
    CSnapShotExplorer explorer(nullptr);
    for (int year : {2023, 2024}) {
        const QDateTime start(QDate(year, 1, 31), QTime(10, 0, 0));
        const QDateTime last(QDate(year, 2, year == 2024 ? 29 : 28), QTime(10, 0, 0));
        // The exact limit is still accepted, and one second more is refused. Testing both sides of
        // the edge in both years catches a rule that counts a fixed number of days.
        for (int extra : {0, 1}) {
            ViewBroker::CInformationMgr::ClearShownNotices();
            Choose(explorer, 0, start, last.addSecs(extra));
            explorer.OnSearch();
            // Only the presence of this one notice is compared, so a notice about something else
            // does not decide the result.
            EXPECT_EQ(Notices().contains("Only support the snapshot query within one month period."), extra == 1)
                << year << " +" << extra;
        }
    }
    ViewBroker::CInformationMgr::ClearShownNotices();
    // The start is one second after the stop, the smallest reversed range the fields can express.
    // The exact comparison also shows that no second notice comes with this one.
    Choose(explorer, 0, At(kTime + 1), At(kTime));
    explorer.OnSearch();
    EXPECT_EQ(Notices(), QStringList{"The start time should be earlier than the end time."});
}

// Removing takes the row out of the index and the label out of the list but leaves the picture on
// the disk. Of p0 to p3 the test removes p1 and then p3, so that p0 and p2 are left.
TEST_F(PanesTest, RemovalKeepsFilesAndMovesTheSelection)
{
    for (int i = 0; i < 4; ++i)
        AddPicture(0, QStringLiteral("p%1.jpg").arg(i), kTime + i, 1);
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Widgetry::CPicLabelList *list = pane->GetPicList();
    Choose(explorer, 0, At(kTime), At(kTime + 10));
    explorer.OnSearch();
    QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 4);

    list->SetPicSelected(serials[1], true);
    explorer.OnRemoveBtnClicked();
    EXPECT_TRUE(list->IsPicSelected(serials[2])) << "the label after the removed one";
    // The removal before has just selected p2. Without clearing that, the next removal would take
    // p2 together with p3.
    list->SetNoSelectedPic();
    list->SetPicSelected(serials[3], true);
    explorer.OnRemoveBtnClicked();
    EXPECT_TRUE(list->IsPicSelected(serials[0])) << "the first when the last went";
    EXPECT_TRUE(QFileInfo::exists(FilePath("p1.jpg")));
    EXPECT_TRUE(QFileInfo::exists(FilePath("p3.jpg")));
    std::vector<PictureFileRecord> rows;
    // The range covers the times of the four rows, so a count of 2 shows that the two removals
    // reached the database and not just the list.
    Index()->QueryPictureFiles(rows, m_cameras[0]->GetID(), kTime, kTime + 10);
    EXPECT_EQ(rows.size(), 2u);

    list->SetNoSelectedPic();
    ViewBroker::CInformationMgr::ClearShownNotices();
    explorer.OnRemoveBtnClicked();
    EXPECT_EQ(Notices(), QStringList{"Please choose a picture."});
}

// Two rows are selected but only ok.jpg exists as a file. The dialog has to hold one picture, and
// the other is told by name on the screen and in the log.
TEST_F(PanesTest, PrintingSkipsAMissingPictureWithANotice)
{
    const QString pdf = FilePath("print.pdf");
    Widgetry::CPrintManager::SetPdfFileForTest(pdf);
    // A real image is needed here, as the print document has to load it. The one-byte files
    // written by AddPicture() would not do.
    QImage(20, 20, QImage::Format_RGB32).save(FilePath("ok.jpg"));
    Index()->AddPictureFile(m_cameras[0]->GetID(), "ok.jpg", FilePath("ok.jpg").toStdString(), kTime, 1);
    Index()->AddPictureFile(m_cameras[0]->GetID(), "gone.jpg", FilePath("gone.jpg").toStdString(), kTime, 1);
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    // Start and stop are the same second. As both ends count, the two rows at kTime are found.
    Choose(explorer, 0, At(kTime), At(kTime));
    explorer.OnSearch();
    for (unsigned int serial : pane->GetListLsh())
        pane->GetPicList()->SetPicSelected(serial, true);
    // Starts at -1 so that a dialog that never appeared fails the check below, instead of looking
    // like a dialog without pictures.
    int blocks = -1;
    // The click further down does not return until the print dialog is closed. The timer is
    // therefore queued first and fires inside the dialog's own event loop, where it reads the
    // document, makes the PDF through OnPreview() and ends the dialog with reject().
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<CMutiPrintDialog *>(w)) {
                blocks = dialog->findChild<QTextEdit *>()->document()->toPlainText().count("Image Preview");
                dialog->OnPreview();
                dialog->reject();
            }
    });
    // Attached just before the click, so that the log lines compared below are those of the
    // printing. It is detached at the end of the test.
    auto capture = Zezoz::CCaptureAppender::Attach();
    explorer.GetUi().m_pPrintBtn->click();
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    EXPECT_EQ(Notices(), QStringList{"gone.jpg File does not exist."});
    EXPECT_EQ(talvix::test::ToldFailures(*capture), std::vector<std::string>{"gone.jpg File does not exist."});
    capture->Detach();
}

// Two clips of 10 and 1536 KB are listed, then the row of the first is deleted behind the list's
// back. Its label stays, and a double click on it must lead to the notice and not to a player.
TEST_F(PanesTest, ClipPaneToolTipsAndAClipWhoseRowIsGone)
{
    const int a = Index()->AddVideoFile(m_cameras[0]->GetID(), "c1.mp4", FilePath("c1.mp4").toStdString(), "",
                                        kTime, kTime, kTime, 10);
    Index()->AddVideoFile(m_cameras[0]->GetID(), "c2.mp4", FilePath("c2.mp4").toStdString(), "", kTime, kTime,
                          kTime, 1536);
    CVedioExplorer explorer(nullptr);
    EXPECT_FALSE(explorer.GetUi().m_pPrintBtn->isVisibleTo(&explorer));
    EXPECT_FALSE(explorer.GetUi().m_pBtnSendEmail->isVisibleTo(&explorer));
    auto *pane = static_cast<CVedioDisplay *>(explorer.GetDisplayCtrl());
    Choose(explorer, 0, At(kTime), At(kTime));
    // Enter in the dialog searches.
    explorer.show();
    QTest::keyClick(explorer.GetUi().m_pEditStopDateTime, Qt::Key_Return);
    const QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 2);
    Widgetry::CPicLabelList *list = pane->GetPicList();
    // The label's picture is looked for beside the clip under the same name with .jpg, the rule
    // that PicturePathOf() is tested for at the end.
    EXPECT_EQ(list->GetPicPath(serials[0]), FilePath("c1.jpg"));
    // The row's size is in KB and the tip shows MB with two decimals: 10 / 1024 is 0.0098 and
    // becomes 0.01, and 1536 / 1024 gives 1.50.
    EXPECT_TRUE(list->GetPicTip(serials[0]).contains("Size(MB):0.01\n"));
    EXPECT_TRUE(list->GetPicTip(serials[1]).contains("Size(MB):1.50\n"));

    Index()->DeleteVideoFile(a);
    auto capture = Zezoz::CCaptureAppender::Attach();
    // The signal is sent for the list instead of clicking on a label; the pane handles it in the
    // same way. The serial is still the one from the search before the row was deleted.
    emit list->SignalLabelDbClicked(serials[0]);
    EXPECT_EQ(Notices().last(), FilePath("c1.mp4") + " is not exist.");
    EXPECT_EQ(talvix::test::ToldFailures(*capture),
              std::vector<std::string>{(FilePath("c1.mp4") + " is not exist.").toStdString()});
    capture->Detach();
    // The pane makes its player only when a clip is opened, so a null pointer shows that the
    // refusal came before that.
    EXPECT_EQ(pane->GetPlayWnd(), nullptr);
}

// Clicks on the labels: a plain click, Shift or Ctrl+Shift clear the
// selection first, Ctrl alone adds to it. The page bar turns the list's
// pages, and a new size of the list gives the bar its new page count.
TEST_F(PanesTest, ClicksFollowTheCtrlRuleAndTheBarTurnsTheListsPages)
{
    const int kPictures = 60; // pages enough for any size of the dialog
    for (int i = 0; i < kPictures; ++i)
        AddPicture(0, QStringLiteral("p%1.jpg").arg(i), kTime + i, 1);
    CSnapShotExplorer explorer(nullptr);
    explorer.show();
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Widgetry::CPicLabelList *list = pane->GetPicList();
    Choose(explorer, 0, At(kTime), At(kTime + kPictures));
    explorer.OnSearch();
    const QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), kPictures);

    // The expected result for each combination of keys: whether the label selected before keeps
    // its selection when another one is clicked.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        bool keeps;
    } cases[] = {
        {Qt::NoModifier, false},
        {Qt::ShiftModifier, false},
        {Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::ControlModifier, true},
    };
    for (const auto &c : cases) {
        // A plain click on the first label brings each round to the same start, with just that
        // label selected, whatever the round before left behind.
        QTest::mouseClick(list->GetPicLabel(serials[0]), Qt::LeftButton);
        QTest::mouseClick(list->GetPicLabel(serials[2]), Qt::LeftButton, c.modifiers);
        EXPECT_EQ(list->IsPicSelected(serials[0]), c.keeps) << int(c.modifiers);
        EXPECT_TRUE(list->IsPicSelected(serials[2])) << int(c.modifiers);
        // The label between the two clicked ones stays unselected also with Shift, so Shift does
        // not select a range here.
        EXPECT_FALSE(list->IsPicSelected(serials[1])) << int(c.modifiers);
    }

    Widgetry::CPageInfo *bar = explorer.GetUi().pPageInfo;
    const int perPage = list->GetPicsPerPage();
    // More than two pages are needed: with only two, the next page would also be the last, and the
    // two buttons could not be told apart.
    ASSERT_GT(list->GetPageCount(), 2u) << perPage << " labels a page";
    EXPECT_EQ(bar->GetPageCount(), list->GetPageCount());
    bar->findChild<QToolButton *>("PageInfoNextBtn")->click();
    // Pages are counted from 1, so one step on from the start is page 2. Its first label is the
    // one at index perPage, since page 1 holds the indexes 0 to perPage - 1.
    EXPECT_EQ(list->GetCurrentPage(), 2u);
    EXPECT_TRUE(list->GetPicLabel(serials[perPage])->isVisibleTo(list));
    EXPECT_FALSE(list->GetPicLabel(serials[0])->isVisibleTo(list));
    bar->findChild<QToolButton *>("PageInfoLastBtn")->click();
    EXPECT_EQ(list->GetCurrentPage(), list->GetPageCount());
    EXPECT_TRUE(list->GetPicLabel(serials.last())->isVisibleTo(list));

    const unsigned int pages = list->GetPageCount();
    // The growth is large enough that more labels fit on a page and the count of pages changes.
    // The assertion after it makes sure of that, as otherwise the comparison with the bar would
    // prove nothing.
    list->resize(list->width() + 400, list->height() + 300);
    ASSERT_NE(list->GetPageCount(), pages) << "more labels fit a page";
    EXPECT_EQ(bar->GetPageCount(), list->GetPageCount());
    EXPECT_EQ(bar->GetCurrentPage(), list->GetCurrentPage());

    // Without a row chosen in the tree: the notice, and the list as it was.
    ViewBroker::CInformationMgr::ClearShownNotices();
    // An invalid index leaves the tree without a current row, which is a different case from
    // choosing the group. The search must stop before it touches the list, so the 60 labels are
    // still there.
    explorer.GetUi().m_pGroupTreeViewWidget->SetCurrentIndex(QModelIndex());
    explorer.OnSearch();
    EXPECT_EQ(Notices(), QStringList{"No group or camera is selected."});
    EXPECT_EQ(list->GetAllPicLsh().size(), kPictures);
}

// Save As takes the selected pictures, in order, into the folder chosen;
// with none selected it says so and asks for nothing.
TEST_F(PanesTest, SaveAsCopiesTheSelectedPictures)
{
    for (int i = 0; i < 3; ++i) {
        AddPicture(0, QStringLiteral("s%1.jpg").arg(i), kTime + i, 1);
        // Overwrites the byte that AddPicture() wrote with a text of its own for each file, so
        // that a copy under the wrong name would be noticed.
        std::ofstream(FilePath(QStringLiteral("s%1.jpg").arg(i)).toStdString()) << "picture " << i;
    }
    QDir().mkpath(FilePath("out"));
    QStringList starts;
    // Stands in for the file dialog: it notes where the dialog would start and answers a request
    // for a folder with "out". A request for a file gets an empty answer.
    CBaseDisplayCtrl::SetFileDialogHookForTest([&](bool folder, const QString &start, const QString &) {
        starts << start;
        return folder ? FilePath("out") : QString();
    });
    // The hook refers to local variables of this test. The guard is declared after them and so is
    // destroyed before them, also when an assertion leaves the test early.
    struct Unhook
    {
        ~Unhook() { CBaseDisplayCtrl::SetFileDialogHookForTest(nullptr); }
    } unhook;
    CSnapShotExplorer explorer(nullptr);
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Choose(explorer, 0, At(kTime), At(kTime + 10));
    explorer.OnSearch();
    const QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 3);

    explorer.OnSaveBtnClicked();
    EXPECT_EQ(Notices(), QStringList{"Please choose a picture."});
    EXPECT_TRUE(starts.isEmpty());

    ViewBroker::CInformationMgr::ClearShownNotices();
    // The selection is made in the order s2, s0. The dialog nevertheless starts at s0.jpg, so the
    // pictures are taken in the order of the list and not in that of the clicks.
    pane->GetPicList()->SetPicSelected(serials[2], true);
    pane->GetPicList()->SetPicSelected(serials[0], true);
    explorer.OnSaveBtnClicked();
    // A single entry shows that the folder is asked for once for the whole selection, not once for
    // each picture.
    EXPECT_EQ(starts, QStringList{FilePath("s0.jpg")});
    EXPECT_EQ(Notices(), QStringList{"Save as successed."});
    QFile first(FilePath("out/s0.jpg"));
    QFile third(FilePath("out/s2.jpg"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && third.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("picture 0"));
    EXPECT_EQ(third.readAll(), QByteArray("picture 2"));
    EXPECT_FALSE(QFileInfo::exists(FilePath("out/s1.jpg")));
}

// A double click shows the picture in the one viewer of the pane, made again
// once it is gone; a picture whose file is gone gives the notice instead.
TEST_F(PanesTest, ADoubleClickShowsThePictureInOneViewer)
{
    for (const char *name : {"a.jpg", "b.jpg"})
        QImage(40, 30, QImage::Format_RGB32).save(FilePath(name));
    // The third row names a file that was never written. The three share one time, and the indexes
    // used with open() below follow the order in which the rows were added.
    for (const char *name : {"a.jpg", "b.jpg", "gone.jpg"})
        Index()->AddPictureFile(m_cameras[0]->GetID(), name, FilePath(name).toStdString(), kTime, 1);
    CSnapShotExplorer explorer(nullptr);
    explorer.show();
    auto *pane = static_cast<CSnapShotDisplayPicture *>(explorer.GetDisplayCtrl());
    Widgetry::CPicLabelList *list = pane->GetPicList();
    Choose(explorer, 0, At(kTime), At(kTime));
    explorer.OnSearch();
    const QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 3);
    const auto open = [&](int k) { QTest::mouseDClick(list->GetPicLabel(serials[k]), Qt::LeftButton); };

    open(0);
    // A QPointer turns null when the dialog is deleted. It lets the test compare the viewer over
    // several double clicks and delete it without keeping a dangling pointer.
    QPointer<Widgetry::CSnapShotDialog> viewer = pane->GetSnapShotDialog();
    ASSERT_FALSE(viewer.isNull());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->GetSnapFile(), FilePath("a.jpg"));
    open(1);
    EXPECT_EQ(pane->GetSnapShotDialog(), viewer.data());
    EXPECT_EQ(viewer->GetSnapFile(), FilePath("b.jpg"));
    EXPECT_EQ(pane->findChildren<Widgetry::CSnapShotDialog *>().size(), 1);
    EXPECT_TRUE(Notices().isEmpty());

    // A missing file leaves the viewer as it was, still showing b.jpg, and only the notice tells
    // of it.
    open(2);
    EXPECT_EQ(Notices(), QStringList{"Snapshot File does not exist."});
    EXPECT_EQ(viewer->GetSnapFile(), FilePath("b.jpg"));

    // The pane must notice that its viewer is gone and make a new one at the next double click,
    // instead of using the old pointer.
    delete viewer.data();
    open(0);
    ASSERT_NE(pane->GetSnapShotDialog(), nullptr);
    EXPECT_EQ(pane->GetSnapShotDialog()->GetSnapFile(), FilePath("a.jpg"));
}

// Runs the event loop until the condition holds, and returns false once the bound has passed. The
// condition is tested before the clock, so one that holds already returns at once, and one that
// became true during the last pass is not lost. It is evaluated many times and must therefore have
// no side effects that matter.
bool Until(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(talvix::test::kEventBoundMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Searches the recorded calls of the toolkit for a line that has both the name of the notice call
// and the text. The whole record is looked through, so a text shown earlier counts too.
bool WasShownByToolkit(const std::string &text)
{
    for (const std::string &line : CallRecorder::Texts("Widgetry"))
        if (line.find("ShowInformationAtScreenRightBottom") != std::string::npos &&
            line.find(text) != std::string::npos)
            return true;
    return false;
}

// Sends a press, a move and a release straight to the widget, without a window system. Each step
// carries the button that changed and the buttons held after it: the move changes none but holds
// the left one, and the release changes the left one and holds none. The points are in the
// widget's own coordinates.
void DragOn(QWidget *w, QPoint from, QPoint to)
{
    for (auto step : {std::make_tuple(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::MouseButtons(Qt::LeftButton)),
                      std::make_tuple(QEvent::MouseMove, to, Qt::NoButton, Qt::MouseButtons(Qt::LeftButton)),
                      std::make_tuple(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::MouseButtons())}) {
        QMouseEvent event(std::get<0>(step), std::get<1>(step), w->mapToGlobal(std::get<1>(step)), std::get<2>(step),
                          std::get<3>(step), Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
}

// Tells whether the window would take a drag with these files, without dropping them. The flag is
// cleared before sending, so that only a handler that takes the drag can set it.
bool DragAccepted(QWidget *window, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(window, &event);
    return event.isAccepted();
}

// Drops the file on the window as a real drag does: to the window that took
// the drag's entry. Whether the entry and the drop were taken.
bool DropFile(QWidget *window, const QString &file)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// The player's log lines that say which file it did not start, and why;
// each names where it is said.
std::vector<std::string> StartsRefused(const Zezoz::CCaptureAppender &capture)
{
    // Keeps only warnings that begin with the fixed text; rfind() from position 0 matches there or
    // nowhere. The check inside the loop is a non-fatal one, so a line logged from the wrong place
    // fails the calling test but is still returned.
    std::vector<std::string> lines;
    for (const Zezoz::CCapturedLogEvent &event : capture.Events())
        if (event.level == "WARN" && event.message.rfind("Start playback failed! The file", 0) == 0) {
            lines.push_back(event.message);
            EXPECT_TRUE(talvix::test::LoggedWhereItIsWritten(event));
        }
    return lines;
}

// A clip made by the media library, double-clicked in the clip browser.
TEST_F(PanesTest, ClipPlaysInThePlayerWithItsControls)
{
    qputenv("TALVIX_AUDIO_OUTPUT", "null");
    ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("System"));
    // The main window is given an empty list of plug-ins. It is needed only as the parent of the
    // player that the pane opens.
    Talvix::SetApplicationPluginsForTest({});
    auto *mainWindow = new Talvix::CMainWindow;
    QDir().mkpath(FilePath("clips"));
    const QString clip = FilePath("clips/c1.mp4");
    const QString silent = FilePath("clips/s1.mp4");
    const QString notVideo = FilePath("clips/n1.mp4");
    ASSERT_TRUE(TestClips::MakeClip(clip.toStdString()));
    TestClips::ClipSpec quiet;
    // A clip without a sound track, for the notice about sound further down.
    quiet.sound = false;
    ASSERT_TRUE(TestClips::MakeClip(silent.toStdString(), quiet));
    std::ofstream(notVideo.toStdString()) << "not a clip";
    const ID camera = m_cameras[0]->GetID();
    // The three rows are added in this order and at one time, so serials[0] is the clip with
    // sound, serials[1] the silent one and serials[2] the text file.
    for (const QString &path : {clip, silent, notVideo})
        Index()->AddVideoFile(camera, QFileInfo(path).fileName().toStdString(), path.toStdString(), "", kTime,
                              kTime, kTime, 100);
    CSystemConfig *config = Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();

    CVedioExplorer explorer(nullptr);
    auto *pane = static_cast<CVedioDisplay *>(explorer.GetDisplayCtrl());
    Choose(explorer, 0, At(kTime), At(kTime));
    explorer.OnSearch();
    const QList<unsigned int> serials = pane->GetListLsh();
    ASSERT_EQ(serials.size(), 3);
    emit pane->GetPicList()->SignalLabelDbClicked(serials[0]);
    CBasePlayWnd *player = pane->GetPlayWnd();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->parentWidget(), mainWindow);
    Ui::CBasePlayerClass &ui = player->GetUi();
    // Starting is asynchronous, so the buttons are waited for. The pause button shows while a clip
    // plays, and the normal button once it is paused or stepped.
    ASSERT_TRUE(Until([&] { return ui.m_pBtnPause->isVisibleTo(player); })) << "state 1 came";
    EXPECT_EQ(player->TimeText(), "00:00:00/00:00:02");
    // The test picture has seven vertical bars, numbered 0 to 6. A fourteenth of the width is half
    // a bar, so 1/14 lies in the middle of bar 0 and 13/14 in the middle of bar 6. Seeing both
    // means that the picture is shown over its full width.
    ASSERT_TRUE(Until([&] {
        const QImage shown = AvstageTest::LastPresentedImage(player->GetPlayer());
        return !shown.isNull() && TestClips::ShowsBar(shown.pixel(shown.width() / 14, shown.height() / 4), 0) &&
               TestClips::ShowsBar(shown.pixel(shown.width() * 13 / 14, shown.height() / 4), 6);
    })) << "the pattern is shown";

    player->OnPause();
    ASSERT_TRUE(Until([&] { return ui.m_pBtnNormal->isVisibleTo(player) && !ui.m_pBtnSpeed->isEnabled(); }));
    player->OnNormal();
    ASSERT_TRUE(Until([&] { return ui.m_pBtnPause->isVisibleTo(player) && ui.m_pBtnSpeed->isEnabled(); }));
    player->OnFrame();
    ASSERT_TRUE(Until([&] { return player->GetPlayer().IsFrame() && ui.m_pBtnNormal->isVisibleTo(player); }));
    player->OnNormal();
    // The argument is a power of two: 3 steps slower gives 1/8x, and 2 steps faster gives 4x.
    // OnNormal() in between returns to normal speed, so the second change does not start from the
    // first.
    player->OnSpeedSlow(3);
    EXPECT_TRUE(Until([&] { return ui.m_pLabelSpeed->text() == "1/8x"; }));
    player->OnNormal();
    player->OnSpeedFast(2);
    EXPECT_TRUE(Until([&] { return ui.m_pLabelSpeed->text() == "4x"; }));
    // The clip is paused before it is moved, so that the position does not run on while the test
    // waits for it to come within 100 of the 500 asked for.
    player->OnPause();
    ASSERT_TRUE(Until([&] { return player->GetPlayer().IsPause(); }));
    player->SliderChanged(500);
    EXPECT_TRUE(Until([&] { return std::abs(player->GetPlayer().GetPlayPos() - 500) < 100; }));

    // Snapshots beside the clip, JPEG and BMP, entered in the picture index.
    const QRegularExpression name("^c1_\\d{14}_\\d+\\.(jpg|bmp)$");
    // Type 0 has to give a .jpg and type 1 a .bmp. The player asks the configuration at each
    // snapshot, so the change takes effect without opening the clip again.
    for (int type : {0, 1}) {
        config->SetSnapshotPicType(type);
        ASSERT_EQ(player->OnSnapshot(), 0);
        const QString shot = QString::fromStdString(player->GetPlayer().GetLastSnapshotPath());
        EXPECT_TRUE(name.match(QFileInfo(shot).fileName()).hasMatch()) << shot.toStdString();
        EXPECT_EQ(QFileInfo(shot).absolutePath(), FilePath("clips"));
        EXPECT_TRUE(shot.endsWith(type == 1 ? ".bmp" : ".jpg"));
        EXPECT_EQ(QImage(shot).size(), QSize(160, 120));
    }
    std::vector<PictureFileRecord> pictures;
    // Snapshots are indexed at the time they are taken and not at the clip's kTime. The range
    // therefore runs from 0 to a little after now.
    Index()->QueryPictureFiles(pictures, camera, 0, QDateTime::currentSecsSinceEpoch() + 10);
    EXPECT_EQ(pictures.size(), 2u);
    // Without a camera the snapshot is still taken and shown, but gets no row. The same vector is
    // filled again and has to hold 2 again, which it does because the query replaces its content.
    player->m_nCameraID = -1;
    ASSERT_EQ(player->OnSnapshot(), 0);
    Index()->QueryPictureFiles(pictures, camera, 0, QDateTime::currentSecsSinceEpoch() + 10);
    EXPECT_EQ(pictures.size(), 2u) << "a clip of no camera is not indexed";
    int shown = 0;
    for (const auto &record : ViewBroker::CInformationMgr::GetRecords())
        shown += record.strKind == "ShowSnapshotAtScreenRightBottom";
    // Three snapshots were taken, and each was shown on the screen, also the one that has no row
    // in the index.
    EXPECT_EQ(shown, 3);

    // Zoom: a drag over the left half shows only its bars; a refusal
    // gives the error notice and the whole picture.
    player->OnEnableZoom();
    CPlayWndFrame *frame = ui.m_pFramePlayWnd;
    // The count is taken before the drag. The wait below then accepts only a picture presented
    // after it, and not the uncropped one from before. As the clip is paused, RefreshPlay() is
    // what brings a new picture.
    const int presented = AvstageTest::PresentedCount(player->GetPlayer());
    DragOn(frame, QPoint(1, 1), QPoint(frame->width() / 2, frame->height() / 2));
    player->GetPlayer().RefreshPlay();
    // With the left half stretched over the window, 13/14 of the width is 13/28 of the original
    // picture. Times seven bars that is 3.25, which lies in bar 3; uncropped, the same place would
    // show bar 6.
    ASSERT_TRUE(Until([&] {
        const QImage image = AvstageTest::LastPresentedImage(player->GetPlayer());
        return AvstageTest::PresentedCount(player->GetPlayer()) > presented &&
               TestClips::ShowsBar(image.pixel(image.width() * 13 / 14, image.height() / 2), 3);
    })) << "cropped to the left half";
    // Makes the library refuse the display region, so the next drag takes the failure path: one
    // event for the user, and bar 6 is back at the right edge.
    AvstageTest::InjectFailure("SetDisplayRegion");
    ViewBroker::CInformationMgr::ClearShownNotices();
    DragOn(frame, QPoint(1, 1), QPoint(frame->width() / 3, frame->height() / 3));
    player->GetPlayer().RefreshPlay();
    EXPECT_EQ(ViewBroker::CInformationMgr::GetEvents().size(), 1u);
    EXPECT_TRUE(Until([&] {
        const QImage image = AvstageTest::LastPresentedImage(player->GetPlayer());
        return TestClips::ShowsBar(image.pixel(image.width() * 13 / 14, image.height() / 4), 6);
    })) << "the whole picture again";

    // Drops: two files, or capitals after the dot, are refused.
    EXPECT_FALSE(DragAccepted(player, {QUrl::fromLocalFile(clip), QUrl::fromLocalFile(silent)}));
    EXPECT_FALSE(DragAccepted(player, {QUrl::fromLocalFile(FilePath("clips/x.MP4"))}));
    EXPECT_TRUE(DragAccepted(player, {QUrl::fromLocalFile(clip)}));

    // The end of the clip.
    player->OnNormal();
    ASSERT_TRUE(Until([&] { return WasShownByToolkit("End Playing."); }));
    EXPECT_TRUE(Until([&] { return ui.m_pBtnPlay->isVisibleTo(player) && !ui.m_pBtnStop->isEnabled(); }));
    EXPECT_FALSE(player->IsZoomEnabled());

    // The silent clip has no sound to open; the next double click reuses the player.
    emit pane->GetPicList()->SignalLabelDbClicked(serials[1]);
    // The pane keeps one player: the second clip is opened in the window that played the first.
    EXPECT_EQ(pane->GetPlayWnd(), player);
    ASSERT_TRUE(Until([&] { return ui.m_pBtnPause->isVisibleTo(player); }));
    ViewBroker::CInformationMgr::ClearShownNotices();
    player->OnOpenVolumeStateChanged(true);
    EXPECT_EQ(Notices(), QStringList{"The video file does not support voice."});
    player->OnStopPlay();
    ASSERT_TRUE(Until([&] { return ui.m_pBtnPlay->isVisibleTo(player); }));

    // A clip the player refuses: a file that is no video, a file that is
    // gone, and a path the player does not take (256 bytes), which is not
    // played as the previous clip. The notice says only that the start
    // failed; the log names the file and why, where it is said.
    const std::string longPath = (FilePath("clips/") + QString(256 - FilePath("clips/").size() - 4, 'l') + ".mp4").toStdString();
    // The letters fill what the folder's path and the four characters of ".mp4" leave of 256. They
    // are counted in characters and this is a count of bytes, so the check also makes sure that
    // the two agree. At 256 the path is one byte over the limit of 255 named in the message.
    ASSERT_EQ(longPath.size(), 256u);
    const std::string gone = FilePath("clips/gone.mp4").toStdString();
    // Each of the two rows gets a second of its own, so that a search for that one second lists it
    // alone.
    Index()->AddVideoFile(camera, "gone.mp4", gone, "", kTime + 1, kTime, kTime, 1);
    Index()->AddVideoFile(camera, "long.mp4", longPath, "", kTime + 2, kTime, kTime, 1);
    const struct
    {
        int64_t time; // of the clip searched for; 0: the one listed now
        std::string file;
        const char *why;
    } cases[] = {
        {0, notVideo.toStdString(), "the media library says the file is missing, unreadable or not a media file"},
        {kTime + 1, gone, "it is not there"},
        {kTime + 2, longPath, "its path is longer than 255 bytes"},
    };
    auto capture = Zezoz::CCaptureAppender::Attach();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The first case uses the list from the first search, so it has to come first: the
        // searches of the later cases replace that list.
        unsigned int serial = serials[2];
        if (c.time != 0) {
            Choose(explorer, 0, At(c.time), At(c.time));
            explorer.OnSearch();
            ASSERT_EQ(pane->GetListLsh().size(), 1);
            serial = pane->GetListLsh().first();
        }
        // Gives the player a clip that would play. If a refused path left this one in place, the
        // player would start it, and the check of IsPlay() would catch that.
        player->SetFilePath(clip.toStdString());
        ViewBroker::CInformationMgr::ClearShownNotices();
        capture->Clear();
        emit pane->GetPicList()->SignalLabelDbClicked(serial);
        EXPECT_EQ(Notices(), QStringList{"Start playback failed!"});
        EXPECT_EQ(talvix::test::ToldFailures(*capture), std::vector<std::string>{"Start playback failed!"});
        EXPECT_EQ(StartsRefused(*capture),
                  std::vector<std::string>{"Start playback failed! The file [" + c.file + "] is not played: " + c.why +
                                           "."});
        EXPECT_FALSE(player->GetPlayer().IsPlay());
    }
    capture->Detach();
    // Looks at the state after the last case, the path that is too long: the player holds no path
    // then, neither the new one nor the clip set before it.
    EXPECT_EQ(player->GetFilePath(), "");
    // The main window is the player's parent. Deleting the player first takes it out of the
    // parent's children, so that it is not deleted a second time with the window.
    delete player;
    delete mainWindow;
}

// The player's sizes: CIF and 4CIF with the button of the size shown
// disabled and marked, maximise and restore, and the restore button for a
// window of 713 x 697 or more or one maximised on a smaller screen. Closing
// stops the clip, turns zoom off, forgets the clip and returns to CIF.
TEST_F(PanesTest, PlayerSizesAndClosing)
{
    qputenv("TALVIX_AUDIO_OUTPUT", "null");
    ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("System"));
    const QString clip = FilePath("c1.mp4");
    ASSERT_TRUE(TestClips::MakeClip(clip.toStdString()));
    // On the stack and without a parent, so it is destroyed when the test returns, before TearDown
    // goes through the remaining windows.
    CBasePlayWnd player(nullptr, true);
    player.show();
    Ui::CBasePlayerClass &ui = player.GetUi();
    // The marks of the title bar: each size button's picture, then which of
    // maximise and restore shows; and which size buttons can be clicked.
    const auto marks = [&] {
        // Takes the file name of the button's picture out of its style sheet, the part before
        // ".png)". A text like "url(:/a/CifHover.png)" gives "CifHover.png", where "Hover" is the
        // mark of the size shown.
        const QRegularExpression picture("([A-Za-z0-9]+\\.png)\\)");
        QStringList texts;
        for (QWidget *button : {static_cast<QWidget *>(player.GetCifBtn()), static_cast<QWidget *>(player.Get4CifBtn())})
            texts << picture.match(button->styleSheet()).captured(1);
        texts << (player.GetMaxBtn()->isVisibleTo(&player) ? "max" : "") +
                     QString(player.GetNormalBtn()->isVisibleTo(&player) ? "restore" : "");
        return texts.join(' ');
    };
    const auto enabled = [&] {
        return QString(player.GetCifBtn()->isEnabled() ? "CIF" : "") + (player.Get4CifBtn()->isEnabled() ? "4CIF" : "");
    };
    EXPECT_EQ(player.size(), QSize(360, 408));
    EXPECT_EQ(marks(), "CifHover.png 4Cif.png max");
    EXPECT_EQ(enabled(), "4CIF");

    player.Get4CifBtn()->click();
    EXPECT_EQ(player.size(), QSize(712, 696));
    EXPECT_EQ(player.GetSizeMode(), 1);
    EXPECT_EQ(marks(), "Cif.png 4CifHover.png max");
    EXPECT_EQ(enabled(), "CIF");

    // One pixel more than 4CIF in both directions is neither of the fixed sizes: no button is
    // marked, both can be clicked, and restore is offered.
    player.resize(713, 697);
    EXPECT_EQ(marks(), "Cif.png 4Cif.png restore");
    EXPECT_EQ(enabled(), "CIF4CIF");
    // The width is still over the limit, but the height is one pixel short. Both have to reach it,
    // so the window counts as 4CIF again.
    player.resize(713, 696);
    EXPECT_EQ(marks(), "Cif.png 4CifHover.png max");

    player.On4CifBtnClicked();
    // The place before maximising is kept, to check that restoring brings back the position as
    // well as the size.
    const QPoint normal = player.pos();
    player.GetMaxBtn()->click();
    EXPECT_EQ(player.geometry(), Widgetry::CWidgetSizeFactory::AvailableAreaOf(&player));
    // The offscreen screen (800 x 600) is below 713 x 697: maximised all the
    // same, the window offers to restore.
    ASSERT_LT(player.height(), 697);
    EXPECT_EQ(marks(), "Cif.png 4Cif.png restore");
    player.GetNormalBtn()->click();
    EXPECT_EQ(player.size(), QSize(712, 696));
    EXPECT_EQ(player.pos(), normal);
    EXPECT_EQ(marks(), "Cif.png 4CifHover.png max");
    player.GetCifBtn()->click();
    EXPECT_EQ(player.size(), QSize(360, 408));
    EXPECT_EQ(marks(), "CifHover.png 4Cif.png max");

    // Closing a clip shown at 4CIF with zoom on.
    ASSERT_TRUE(player.SetFilePath(clip.toStdString()));
    ASSERT_EQ(player.OnStartPlay(), 0);
    ASSERT_TRUE(Until([&] { return ui.m_pBtnPause->isVisibleTo(&player); }));
    player.On4CifBtnClicked();
    player.OnEnableZoom();
    player.close();
    EXPECT_FALSE(player.isVisible());
    // Stopping goes on after close() has returned, so the player's state is waited for, while the
    // window is hidden at once.
    EXPECT_TRUE(Until([&] { return !player.GetPlayer().IsPlay() && ui.m_pBtnPlay->isVisibleTo(&player); }));
    EXPECT_FALSE(player.IsZoomEnabled());
    EXPECT_EQ(player.GetFilePath(), "");
    EXPECT_EQ(player.GetSizeMode(), 0);
    player.show();
    EXPECT_EQ(player.size(), QSize(360, 408));
    // close() has dropped the path, so there is nothing to start even though the same window is
    // shown again.
    EXPECT_EQ(player.OnStartPlay(), -1) << "no clip is left to play";
}

// Opening a clip: the file dialog starts in the clip folder, or at the clip
// held. A drop of one clip stops the clip shown and plays the dropped one,
// whose time then runs. Snapshots that too little space or the library
// refuse are told and leave no file.
TEST_F(PanesTest, PlayerOpensAndTakesDropsAndTellsRefusedSnapshots)
{
    qputenv("TALVIX_AUDIO_OUTPUT", "null");
    ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("System"));
    CSystemConfig *config = Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();
    ASSERT_TRUE(QDir().mkpath(FilePath("videos")) && QDir().mkpath(FilePath("clips")));
    ASSERT_TRUE(config->SetVideoSavedPath(FilePath("videos").toStdString()));
    const QString first = FilePath("clips/c2.mp4");
    const QString second = FilePath("clips/c3.mp4");
    ASSERT_TRUE(TestClips::MakeClip(first.toStdString()));
    // Three seconds against the other clip's two: the total in the time text then tells which of
    // the clips is open.
    TestClips::ClipSpec longer;
    longer.seconds = 3;
    ASSERT_TRUE(TestClips::MakeClip(second.toStdString(), longer));
    CBasePlayWnd player(nullptr, true);
    player.show();
    Ui::CBasePlayerClass &ui = player.GetUi();

    // Answers the next file dialog with a file, or cancels it.
    QString title, folder, filter;
    // The file dialog blocks in the click that opens it, so the answer is queued before the click
    // and runs inside the dialog's event loop. The choice is captured by value, since the
    // parameter may be gone when the timer fires; the three texts belong to the test and are
    // filled by reference.
    const auto answerFileDialog = [&](const QString &choice) {
        QTimer::singleShot(0, [&, choice] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                // Passes over widgets that are not file dialogs, and file dialogs that are not
                // open at the moment.
                if (dialog == nullptr || !dialog->isVisible())
                    continue;
                title = dialog->windowTitle();
                folder = dialog->directory().absolutePath();
                filter = dialog->nameFilters().join(';');
                if (choice.isEmpty()) {
                    dialog->reject();
                } else {
                    dialog->selectFile(choice);
                    // accept() is protected in QFileDialog, so it is called by name as a slot.
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            }
        });
    };
    answerFileDialog(first);
    ui.m_pBtnPath->click();
    EXPECT_EQ(title, "Select Video File");
    EXPECT_EQ(folder, FilePath("videos"));
    EXPECT_EQ(filter, "Video Files (*.mp4)");
    EXPECT_EQ(player.GetFilePath(), first.toStdString());
    ASSERT_TRUE(Until([&] { return player.TimeText().endsWith("/00:00:02"); })) << player.TimeText().toStdString();

    // An empty choice cancels the dialog. The clip held has to stay, and the dialog must have
    // started in its folder instead of the configured one.
    answerFileDialog(QString());
    ui.m_pBtnPath->click();
    EXPECT_EQ(folder, FilePath("clips")) << "the clip held";
    EXPECT_EQ(player.GetFilePath(), first.toStdString());

    player.OnEnableZoom();
    ASSERT_TRUE(DropFile(&player, second));
    EXPECT_FALSE(player.IsZoomEnabled());
    EXPECT_EQ(player.GetFilePath(), second.toStdString());
    // The position must be at least one second, so a time text that stands at 00:00:00 does not
    // pass. The total of 3 seconds shows that it is the dropped clip.
    const QRegularExpression running("^00:00:0[1-3]/00:00:03$");
    ASSERT_TRUE(Until([&] { return running.match(player.TimeText()).hasMatch(); })) << player.TimeText().toStdString();

    ViewBroker::CSystemStatusMonitor::CreateInstance();
    qint64 freeBytes = 0;
    // The function reads the variable at each call, so changing freeBytes later changes the answer
    // without setting it again. It starts with no space at all.
    ViewBroker::CSystemStatusMonitor::SetFreeSpaceForTest([&](const QString &) { return freeBytes; });
    // Removes the function before the variable it refers to is destroyed, and then the monitor. As
    // a destructor it also runs when an assertion ends the test early.
    struct Monitor
    {
        ~Monitor()
        {
            ViewBroker::CSystemStatusMonitor::SetFreeSpaceForTest(nullptr);
            ViewBroker::CSystemStatusMonitor::DeleteInstance();
        }
    } monitor;
    const auto shots = [&] { return QDir(FilePath("clips")).entryList({"*.jpg", "*.bmp"}, QDir::Files); };
    ViewBroker::CInformationMgr::ClearShownNotices();
    // Too little space is refused before the library is asked, and the caller sees -1. The refusal
    // by the library further down still returns 0, and only the notice tells of it.
    EXPECT_EQ(player.OnSnapshot(), -1);
    EXPECT_EQ(Notices(), QStringList{"Space is not enough."});
    // 2 to the power of 40 bytes, or 1 TiB, so that space is no longer the reason for a refusal.
    freeBytes = 1LL << 40;
    AvstageTest::InjectFailure("Snapshot");
    ViewBroker::CInformationMgr::ClearShownNotices();
    EXPECT_EQ(player.OnSnapshot(), 0);
    const auto failures = ViewBroker::CInformationMgr::GetShownNotices();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].strMessage, "Snapshot failed!");
    EXPECT_TRUE(shots().isEmpty()) << shots().join(' ').toStdString();

    // A dropped clip the player does not start is told as the clip
    // browser's is: the notice, and the file and why in the log.
    const QString longPath = FilePath("clips/") + QString(256 - FilePath("clips/").size() - 4, 'l') + ".mp4";
    const struct
    {
        QString file;
        const char *why;
    } refused[] = {
        {FilePath("clips/gone.mp4"), "it is not there"},
        {longPath, "its path is longer than 255 bytes"},
    };
    auto capture = Zezoz::CCaptureAppender::Attach();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.why);
        ViewBroker::CInformationMgr::ClearShownNotices();
        capture->Clear();
        // The drop itself is taken, as the name and the number of files are in order. Whether the
        // clip can be played is found out only after that, and told by the notice and the log.
        ASSERT_TRUE(DropFile(&player, c.file));
        EXPECT_EQ(Notices(), QStringList{"Start playback failed!"});
        EXPECT_EQ(StartsRefused(*capture), std::vector<std::string>{"Start playback failed! The file [" +
                                                                    c.file.toStdString() + "] is not played: " +
                                                                    c.why + "."});
    }
    capture->Detach();
    player.OnStopPlay();
}

// The live view's camera tile stores a snapshot and a recording: rows of
// "Local" that the two explorers list, and a clip the player plays.
TEST_F(PanesTest, ALiveViewTilesSnapshotAndRecordingAreListedAndTheClipPlays)
{
    qputenv("TALVIX_AUDIO_OUTPUT", "null");
    ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("System"));
    // The main window gets no plug-ins of its own; the one under test is loaded and set up by hand
    // below.
    Talvix::SetApplicationPluginsForTest({});
    auto *mainWindow = new Talvix::CMainWindow;
    CSystemConfig *config = Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();
    config->SetSnapshotPicType(0);
    ASSERT_TRUE(config->SetPictureSavedPath(FilePath("shots").toStdString()));
    ASSERT_TRUE(config->SetVideoSavedPath(FilePath("clips").toStdString()));

    // The first camera's channel, online, has captured a picture: a green field.
    QImage captured(320, 240, QImage::Format_RGB32);
    captured.fill(QColor(40, 160, 60));
    ASSERT_TRUE(captured.save(FilePath("dev1-ch1.png")));
    // The channel has its picture and its online state before the plug-in is initialised, so the
    // tile finds both when it is made.
    SetChannel("dev1-ch1", FilePath("dev1-ch1.png"), true);

    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/libMainViewPlugin.so"));
    auto *plugin = qobject_cast<IClientAppPluginAPI *>(loader.instance());
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    // Declared before the guard below and so destroyed after it: the plug-in is given Uninit()
    // while the delegate it points to still exists. The setters come before Init(), which starts
    // the plug-in with them.
    CSystemManagerDelegate system;
    plugin->SetGroupManager(&m_groupDelegate);
    plugin->SetDeviceManager(m_devices.get());
    plugin->SetSystemManager(&system);
    plugin->SetLocalDataManager(&m_localDelegate);
    ASSERT_TRUE(plugin->Init());
    // Released however the test ends: its tiles hold cameras of this test's groups.
    const std::unique_ptr<IClientAppPluginAPI, void (*)(IClientAppPluginAPI *)> release(
        plugin, [](IClientAppPluginAPI *p) { p->Uninit(); });
    IAbstractWidget *view = plugin->GetViewProvider()->GetMainView();
    QWidget *page = view->GetWidget();
    ASSERT_NE(page, nullptr);
    page->resize(900, 600);
    page->show();
    // One tile for each camera of the fixture's group, hence two. They are made from the event
    // loop, so they are waited for.
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->findChildren<QFrame *>("CameraTile").size() == 2; }, kWaitMs));
    const QList<QFrame *> tiles = page->findChildren<QFrame *>("CameraTile");
    QFrame *tile = tiles[0];
    const auto child = [tile](const char *name) { return tile->findChild<QWidget *>(name); };
    EXPECT_EQ(static_cast<QLabel *>(child("TileName"))->text(), "Door / Camera 1");
    const auto *picture = static_cast<QLabel *>(child("TilePicture"));
    ASSERT_TRUE(QTest::qWaitFor([picture] { return !picture->pixmap(Qt::ReturnByValue).isNull(); }, kWaitMs))
        << "the channel's picture is on the tile";
    const QPixmap shownPicture = picture->pixmap(Qt::ReturnByValue);
    const QPixmap *shown = &shownPicture;
    // PNG keeps colours exactly, so the pixel can be compared without a tolerance, unlike the one
    // from the clip at the end.
    EXPECT_EQ(shown->toImage().pixel(shown->width() / 2, shown->height() / 2), QColor(40, 160, 60).rgb());
    const auto status = [&] { return static_cast<QLabel *>(child("TileStatus"))->text(); };

    // Together with the time taken after the recording, this limits the queries to rows stored by
    // the clicks in between.
    const int64_t before = QDateTime::currentSecsSinceEpoch();
    QTest::mouseClick(child("SnapshotButton"), Qt::LeftButton);
    EXPECT_TRUE(status().startsWith("Snapshot stored: Camera")) << status().toStdString();
    auto *record = static_cast<QPushButton *>(child("RecordButton"));
    // The first click on the button starts a recording and the second ends it. The view is busy
    // only between the two.
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_TRUE(view->IsBusy()) << "a recording makes the view busy";
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_FALSE(view->IsBusy());
    EXPECT_TRUE(status().startsWith("Recording stored: Camera")) << status().toStdString();
    const int64_t after = QDateTime::currentSecsSinceEpoch();

    // The rows of "Local", and the files they name.
    const ID camera = m_cameras[0]->GetID();
    std::vector<PictureFileRecord> pictures;
    Index()->QueryPictureFiles(pictures, camera, before, after);
    ASSERT_EQ(pictures.size(), 1u);
    const QString shot = QString::fromStdString(pictures[0].FilePath);
    EXPECT_EQ(QFileInfo(shot).absolutePath(), FilePath("shots"));
    EXPECT_EQ(QImage(shot, "JPEG").size(), QSize(320, 240));
    std::vector<VideoFileRecord> clips;
    Index()->QueryVideoFiles(clips, camera, before, after);
    ASSERT_EQ(clips.size(), 1u);
    const QString clip = QString::fromStdString(clips[0].FilePath);
    EXPECT_EQ(QFileInfo(clip).absolutePath(), FilePath("clips"));
    EXPECT_TRUE(clip.endsWith(".mp4"));
    EXPECT_EQ(QString::fromStdString(clips[0].PicturePath), CVedioDisplay::PicturePathOf(clip));
    EXPECT_FALSE(QImage(QString::fromStdString(clips[0].PicturePath)).isNull());

    // The explorers list them.
    CSnapShotExplorer snapshots(nullptr);
    Choose(snapshots, 0, At(before), At(after));
    snapshots.OnSearch();
    auto *picturePane = static_cast<CSnapShotDisplayPicture *>(snapshots.GetDisplayCtrl());
    ASSERT_EQ(picturePane->GetListLsh().size(), 1);
    EXPECT_EQ(picturePane->GetPicList()->GetPicPath(picturePane->GetListLsh().first()), shot);
    CVedioExplorer videos(nullptr);
    Choose(videos, 0, At(before), At(after));
    videos.OnSearch();
    auto *clipPane = static_cast<CVedioDisplay *>(videos.GetDisplayCtrl());
    ASSERT_EQ(clipPane->GetListLsh().size(), 1);

    // And the clip plays: its time runs (a recording as short as this one
    // makes a clip of 5 s).
    emit clipPane->GetPicList()->SignalLabelDbClicked(clipPane->GetListLsh().first());
    CBasePlayWnd *player = clipPane->GetPlayWnd();
    ASSERT_NE(player, nullptr);
    const QRegularExpression running("^00:00:0[1-5]/00:00:05$");
    ASSERT_TRUE(Until([&] { return running.match(player->TimeText()).hasMatch(); }))
        << player->TimeText().toStdString();
    const QImage played = AvstageTest::LastPresentedImage(player->GetPlayer());
    ASSERT_FALSE(played.isNull());
    // Coding the video changes colours a little, so a tolerance is needed: with 24, a green from
    // 136 to 184 is taken for the 160 of the captured picture.
    const QColor middle = played.pixelColor(played.width() / 2, played.height() / 2);
    EXPECT_NEAR(middle.green(), 160, 24) << "the clip shows the camera's picture";
    EXPECT_NEAR(middle.red(), 40, 24);

    player->OnStopPlay();
    delete player;
    delete mainWindow;
}

// A camera whose device is offline: its tile says so, Snapshot and Record
// refuse, and nothing reaches the folders or "Local". Back online it asks
// for a picture of now and shows it; a recording that runs when the device
// goes again ends there and keeps what it recorded.
TEST_F(PanesTest, ALiveViewTileOfAnOfflineCameraShowsOfflineAndStoresNothing)
{
    ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("System"));
    Talvix::SetApplicationPluginsForTest({});
    auto *mainWindow = new Talvix::CMainWindow;
    // Declared before the plug-in's guard, so at the end of the test the plug-in is released first
    // and the window goes after it.
    const std::unique_ptr<Talvix::CMainWindow> mainWindowGoes(mainWindow);
    CSystemConfig *config = Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();
    config->SetSnapshotPicType(0);
    ASSERT_TRUE(config->SetPictureSavedPath(FilePath("shots").toStdString()));
    ASSERT_TRUE(config->SetVideoSavedPath(FilePath("clips").toStdString()));
    // The second camera's device is offline; its channel's file is from
    // before, when it was online: a blue field.
    QImage before(320, 240, QImage::Format_RGB32);
    before.fill(QColor(30, 60, 200));
    ASSERT_TRUE(before.save(FilePath("dev1-ch2.png")));
    SetChannel("dev1-ch2", FilePath("dev1-ch2.png"), false);
    // The number of picture requests the fake channel has counted so far. The later counts are
    // given relative to it, so requests made before the plug-in exists do not matter.
    const int askedBefore = [this] {
        IAbstractChannel *channel = m_devices->FindChannel("dev1-ch2");
        const int n = static_cast<fakes::FakeChannel *>(channel)->Flag33Calls();
        m_devices->ReleaseChannel(channel);
        return n;
    }();
    const auto asked = [&] {
        IAbstractChannel *channel = m_devices->FindChannel("dev1-ch2");
        const int n = static_cast<fakes::FakeChannel *>(channel)->Flag33Calls() - askedBefore;
        m_devices->ReleaseChannel(channel);
        return n;
    };

    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/libMainViewPlugin.so"));
    auto *plugin = qobject_cast<IClientAppPluginAPI *>(loader.instance());
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    CSystemManagerDelegate system;
    plugin->SetGroupManager(&m_groupDelegate);
    plugin->SetDeviceManager(m_devices.get());
    plugin->SetSystemManager(&system);
    plugin->SetLocalDataManager(&m_localDelegate);
    ASSERT_TRUE(plugin->Init());
    const std::unique_ptr<IClientAppPluginAPI, void (*)(IClientAppPluginAPI *)> release(
        plugin, [](IClientAppPluginAPI *p) { p->Uninit(); });
    IAbstractWidget *view = plugin->GetViewProvider()->GetMainView();
    QWidget *page = view->GetWidget();
    ASSERT_NE(page, nullptr);
    page->resize(900, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->findChildren<QFrame *>("CameraTile").size() == 2; }, kWaitMs));
    QFrame *tile = page->findChildren<QFrame *>("CameraTile")[1];
    const auto child = [tile](const char *name) { return tile->findChild<QWidget *>(name); };
    ASSERT_EQ(static_cast<QLabel *>(child("TileName"))->text(), "Door / Camera 2");
    auto *picture = static_cast<QLabel *>(child("TilePicture"));
    const auto status = [&] { return static_cast<QLabel *>(child("TileStatus"))->text(); };
    // The colour in the middle of the tile's picture. Without a picture it is an invalid QColor,
    // which is how the test tells "none shown" from any real colour.
    const auto shown = [picture] {
        const QPixmap pixmap = picture->pixmap(Qt::ReturnByValue);
        return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    };
    Settle();
    EXPECT_EQ(picture->text(), "Offline");
    EXPECT_FALSE(shown().isValid()) << "the picture from before is not shown";
    // Checked after Settle(), so that a request made late from the event loop would have been
    // counted.
    EXPECT_EQ(asked(), 0) << "an offline camera is not asked for a picture";

    const int64_t start = QDateTime::currentSecsSinceEpoch();
    QTest::mouseClick(child("SnapshotButton"), Qt::LeftButton);
    EXPECT_EQ(status(), "The camera is offline: no snapshot was taken.");
    auto *record = static_cast<QPushButton *>(child("RecordButton"));
    QTest::mouseClick(record, Qt::LeftButton);
    // The record button can be checked, so the refusal has to release it again; left down, it
    // would look like a running recording.
    EXPECT_FALSE(record->isChecked());
    EXPECT_FALSE(view->IsBusy());
    EXPECT_EQ(status(), "The camera is offline: nothing was recorded.");
    const ID camera = m_cameras[1]->GetID();
    // Gathers what reached the disk and the index in one list: plain file names from the two
    // folders, and the rows with "Local picture" or "Local clip" in front. An empty list therefore
    // means that nothing was stored in either place. The range ends a second after now to take in
    // a row stored just before.
    const auto stored = [&] {
        std::vector<PictureFileRecord> pictures;
        Index()->QueryPictureFiles(pictures, camera, start, QDateTime::currentSecsSinceEpoch() + 1);
        std::vector<VideoFileRecord> clips;
        Index()->QueryVideoFiles(clips, camera, start, QDateTime::currentSecsSinceEpoch() + 1);
        QStringList files = QDir(FilePath("shots")).entryList(QDir::Files) +
                            QDir(FilePath("clips")).entryList(QDir::Files);
        for (const PictureFileRecord &row : pictures)
            files << QStringLiteral("Local picture %1").arg(QString::fromStdString(row.FilePath));
        for (const VideoFileRecord &row : clips)
            files << QStringLiteral("Local clip %1").arg(QString::fromStdString(row.FilePath));
        return files;
    };
    EXPECT_EQ(stored(), QStringList()) << "nothing stored of an offline camera";

    // Back online (channel event 2): a picture of now is asked for, and
    // shown once captured (event 4): a green field.
    QImage now(320, 240, QImage::Format_RGB32);
    now.fill(QColor(40, 160, 60));
    ASSERT_TRUE(now.save(FilePath("dev1-ch2.png")));
    // The channel's answers are changed before the event is fired, as a tile that reacts to the
    // event asks the channel for its state.
    SetChannel("dev1-ch2", FilePath("dev1-ch2.png"), true);
    m_devices->FireChannelEvent("dev1-ch2", IAbstractChannelObserver::Param("dev1-ch2", 2));
    // Settle() is called in each round because the event reaches the tile through queued
    // notifications. Exactly one request is expected for one return to online.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Settle();
        return asked() == 1;
    }, kWaitMs));
    m_devices->FireChannelEvent("dev1-ch2", IAbstractChannelObserver::Param("dev1-ch2", 4));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Settle();
        // The old file was blue and the new one is green, so the colour shows that the tile loaded
        // the picture again after event 4.
        return shown() == QColor(40, 160, 60);
    }, kWaitMs));

    // Recording when the device goes (event 3): the tile says "Offline" and
    // the recording ends with what it recorded.
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(view->IsBusy());
    // The device goes while the recording runs. Nobody clicks the button again, so the tile has to
    // end the recording by itself, store it, release the button and clear the busy state.
    SetChannel("dev1-ch2", FilePath("dev1-ch2.png"), false);
    m_devices->FireChannelEvent("dev1-ch2", IAbstractChannelObserver::Param("dev1-ch2", 3));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        Settle();
        return picture->text() == "Offline";
    }, kWaitMs));
    EXPECT_FALSE(shown().isValid());
    EXPECT_FALSE(view->IsBusy());
    EXPECT_FALSE(record->isChecked());
    EXPECT_TRUE(status().startsWith("The camera went offline. Recording stored: Camera")) << status().toStdString();
    const QStringList kept = stored();
    // File names on the disk start with "Camera" and the lines made from rows start with "Local",
    // so the two filters count apart: one clip file, and one row that names a clip.
    EXPECT_EQ(kept.filter(QRegularExpression("^Camera.*\\.mp4$")).size(), 1) << kept.join(' ').toStdString();
    EXPECT_EQ(kept.filter(QRegularExpression("^Local clip ")).size(), 1) << kept.join(' ').toStdString();
    EXPECT_TRUE(kept.filter(QRegularExpression("^Local picture ")).isEmpty());
    // Still the single request from the return to online: neither the recording nor the second
    // loss of the device asked for another picture.
    EXPECT_EQ(asked(), 1);
}

// The two functions swap .mp4 and .jpg at the very end of a path. A suffix inside a folder's name
// is left alone, so "/v.mp4/c1" comes back unchanged, and the comparison is case-sensitive, so
// "/v/c1.MP4" does too.
TEST(ClipPathsTest, OnlyAFinalSuffixChanges)
{
    EXPECT_EQ(CVedioDisplay::PicturePathOf("D:/video/c1.mp4"), "D:/video/c1.jpg");
    EXPECT_EQ(CVedioDisplay::PicturePathOf("/v.mp4/c1"), "/v.mp4/c1");
    EXPECT_EQ(CVedioDisplay::PicturePathOf("/v/c1.MP4"), "/v/c1.MP4");
    EXPECT_EQ(CVedioDisplay::ClipPathOf("/a.jpg/c1.jpg"), "/a.jpg/c1.mp4");
}

} // namespace
