// The preview, file, image and toolbar pages through the options window: the
// stored values shown and saved, the space question, folders the settings
// refuse, hardware decoding on old systems, the display scale handed on, and
// the toolbar strips.
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest/QTest>

#include "EventBound.h"
#include "FailingDisk.h"
#include "OptionsFixture.h"
#include "ToldFailures.h"
#include "WithoutFileRights.h"
#include "SysOptToolbarSettings.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "winshim/SysInfo.h"
#include "zezoz/LogCapture.h"

using Talvix::CSysOptToolbarSettings;
using Talvix::test::OptionsTest;

namespace {

const QString kSaved = "Save successful.";

// Drops row `from` of a strip named `name` onto row `to` of view.
void Drop(Widgetry::CToolIconView *view, const QString &name, int from, int to)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << name << from;
    QMimeData data;
    data.setData(Widgetry::CToolIconView::kMimeType, bytes);
    const QPoint at = view->visualItemRect(view->item(to)).center();
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
}

int ToolbarRows(const std::string &system)
{
    sqlite3 *db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(system.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT COUNT(*) FROM Toolbar",
            [](void *out, int, char **values, char **) {
                *static_cast<int *>(out) = atoi(values[0]);
                return 0;
            },
            &rows, nullptr);
    sqlite3_close(db);
    return rows;
}

} // namespace

TEST_F(OptionsTest, ANewFolderWithoutRoomIsKeptOnYesAndResetOnNo)
{
    const std::string old = Settings()->GetVideoSavedPath();
    const QString clips = QString::fromStdString(m_folder.Dir() + "clips");
    m_freeBytes = 1024;
    m_answer = 1;
    Form().m_pCmbVideoSavePath->setEditText(clips);
    Window().OnSave();
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ(QString("Video files directory space is not enough. Do you still want to save the path(s)?"),
              m_messages[0].strText);
    EXPECT_EQ(clips.toStdString(), Stored().VideoSavedPath);
    EXPECT_EQ(clips, ViewBroker::CSystemStatusMonitor::Instance()->GetRecordPath());
    EXPECT_EQ(std::vector<QString>{kSaved + "Vedio saving path has changed, it will take effect after restart client."},
              Notices());

    m_answer = 0;
    m_messages.clear();
    ViewBroker::CInformationMgr::ClearShownNotices();
    Form().m_pCmbVideoSavePath->setEditText(clips + "2");
    EXPECT_EQ(QString(), Window().SaveAndPrompt(Page(3)));
    EXPECT_EQ(1u, m_messages.size());
    EXPECT_EQ(clips, Form().m_pCmbVideoSavePath->currentText()) << "the stored folder again";
    EXPECT_EQ(clips.toStdString(), Stored().VideoSavedPath);
    EXPECT_EQ(clips, ViewBroker::CSystemStatusMonitor::Instance()->GetRecordPath());
    (void)old;
}

TEST_F(OptionsTest, TwoFoldersWithoutRoomShareOneQuestionAndTheRemoteFolderAsksNothing)
{
    m_freeBytes = 1024;
    m_answer = 0;
    Form().m_pCmbVideoSavePath->setEditText(QString::fromStdString(m_folder.Dir() + "v"));
    Form().m_pCmbPicSavePath->setEditText(QString::fromStdString(m_folder.Dir() + "p"));
    Form().m_pCmbConfigFileSavePath->setEditText(QString::fromStdString(m_folder.Dir() + "c"));
    Window().SaveAndPrompt(Page(3));
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ(QString("Video files directory space is not enough. Picture files directory space is not enough. "
                      "Do you still want to save the path(s)?"),
              m_messages[0].strText);
    EXPECT_EQ(m_folder.Dir() + "c", Stored().ProfileSavedPath);

    m_messages.clear();
    Form().m_pCmbConfigFileSavePath->setEditText(QString::fromStdString(m_folder.Dir() + "c2"));
    EXPECT_EQ(kSaved, Window().SaveAndPrompt(Page(3)));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_folder.Dir() + "c2", Stored().ProfileSavedPath);
}

// A stored folder longer than its field (a home deep in a build tree) shows
// from its start, the whole of it in the tool tip.
TEST_F(OptionsTest, AStoredFolderLongerThanItsFieldShowsItsStart)
{
    const std::string folder = m_folder.Dir() + "a-home-as-deep-as-a-build-tree/operator/capture/";
    ASSERT_TRUE(Settings()->SetPictureSavedPath(folder));
    ASSERT_TRUE(Page(3)->LoadConfig());
    Window().resize(1024, 700);
    Window().show();
    QCoreApplication::processEvents();
    Widgetry::CPathComboBox *field = Form().m_pCmbPicSavePath;
    QLineEdit *edit = field->lineEdit();
    ASSERT_NE(nullptr, edit);
    ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << "the folder fits its field";
    EXPECT_EQ(0, edit->cursorPosition());
    EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 10) << "the field shows the folder from the middle";
    EXPECT_EQ(QString::fromStdString(folder), field->toolTip());
}

TEST_F(OptionsTest, AFolderTooLongForTheSettingsIsNotTakenAndReported)
{
    const std::string old = Settings()->GetVideoSavedPath();
    CallRecorder::Clear();
    Form().m_pCmbVideoSavePath->setEditText(QString(261, 'a'));
    Window().OnSave();
    EXPECT_EQ(std::vector<QString>{"Save failed. The path is too long."}, Notices());
    EXPECT_EQ(old, Stored().VideoSavedPath);
    EXPECT_EQ(QString::fromStdString(old), Form().m_pCmbVideoSavePath->currentText());
    for (const std::string &call : CallRecorder::Texts("ViewBroker"))
        EXPECT_EQ(std::string::npos, call.find("SetRecordPath")) << call;
    EXPECT_FALSE(Page(3)->IsModified());
}

// A folder the program could not keep its files in is refused with the
// step that failed (a part of it cannot be reached, cannot be made or is
// no folder, or no file can be made in it, whatever its rights say: root
// passes every rights check on /sys/kernel), not asked about as short of
// room; the notice and the log tell why. One that can be made passes and is
// not left made by the check, nor is the file the check made; so does one
// where files can be made but not listed.
TEST_F(OptionsTest, AFolderThatCannotHoldFilesIsRefusedWithWhy)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    const std::string dir = m_folder.Dir();
    QFile file(QString::fromStdString(dir + "a-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(0, mkdir((dir + "read-only").c_str(), 0555));
    ASSERT_EQ(0, mkdir((dir + "closed").c_str(), 0));
    ASSERT_EQ(0, mkdir((dir + "kept").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir + "write-only").c_str(), 0300));
    const std::string old = Settings()->GetPictureSavedPath();
    const std::string fresh = dir + "new/pictures";
    const struct
    {
        std::string folder;
        std::string why; // empty: taken
        bool withoutRights; // as a plain user meets the folder
    } cases[] = {
        {"/proc/talvix-pictures", "it cannot be made: No such file or directory", false},
        {dir + "a-file/pictures", dir + "a-file is not a folder", false},
        {dir + "read-only", "no file can be made in it: Permission denied", true},
        {"/sys/kernel", "no file can be made in it: Permission denied", false},
        {dir + "closed/pictures", "it cannot be reached: Permission denied", true},
        {dir + "kept", "", false},
        {dir + "write-only", "", true}, // files can be made in it, not listed
        {fresh, "", false},
    };
    m_freeBytes = 1024; // a folder that can be used is asked about
    m_answer = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        m_messages.clear();
        ViewBroker::CInformationMgr::ClearShownNotices();
        capture->Clear();
        Form().m_pCmbPicSavePath->setEditText(QString::fromStdString(c.folder));
        {
            std::unique_ptr<talvix::test::WithoutFileRights> rights;
            if (c.withoutRights) {
                rights = std::make_unique<talvix::test::WithoutFileRights>();
                ASSERT_TRUE(rights->Holds());
            }
            Window().OnSave();
        }
        if (c.why.empty()) {
            EXPECT_EQ(1u, m_messages.size()) << "the space question";
            EXPECT_EQ(c.folder, Stored().PictureSavedPath);
            continue;
        }
        EXPECT_TRUE(m_messages.empty()) << "asked about its room";
        const std::string told = "Save failed. Picture files directory " + c.folder + " cannot be used: " + c.why + ".";
        EXPECT_EQ(std::vector<QString>{QString::fromStdString(told)}, Notices());
        EXPECT_EQ(std::vector<std::string>{told}, talvix::test::ToldFailures(*capture));
        EXPECT_EQ(old, Stored().PictureSavedPath);
        EXPECT_EQ(QString::fromStdString(old), Form().m_pCmbPicSavePath->currentText());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_folder.Dir() + "new"))) << "left made by the check";
    for (const char *folder : {"kept", "write-only"})
        EXPECT_EQ(QDir(QString::fromStdString(dir + folder))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList())
            << "the check's own file left in " << folder;
    capture->Detach();
}

// A folder where the check's file cannot be removed again (the disk fails
// the removal, in a child process) is refused naming the file, which is
// left there for the operator to remove; nothing is stored. Saves tried
// again leave no second file, each naming the one that stays; once the
// folder lets it go, the next save removes it and takes the folder.
TEST_F(OptionsTest, AFolderThatKeepsTheChecksFileIsRefusedNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = m_folder.Dir() + "keeps";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const std::string old = Settings()->GetPictureSavedPath();
    const talvix::test::FailingDisk disk(TALVIX_KILL_SHIM);
    disk.Fail("unlinkat " + std::to_string(EPERM) + " " + folder + "/*");
    EXPECT_EXIT(
        {
            auto capture = Zezoz::CCaptureAppender::Attach();
            const auto left = [&folder] {
                return QDir(QString::fromStdString(folder))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            };
            bool ok = true;
            std::vector<QString> told;
            std::string file = "?";
            for (int save = 1; save <= 3; ++save) {
                Form().m_pCmbPicSavePath->setEditText(QString::fromStdString(folder));
                Window().OnSave();
                const QStringList now = left();
                if (save == 1 && now.size() == 1)
                    file = now[0].toStdString();
                told.push_back(
                    QString::fromStdString("Save failed. Picture files directory " + folder +
                                           " cannot be used: the check's file " + file +
                                           " cannot be removed from it: Operation not permitted."));
                std::fprintf(stderr, "save %d left [%s] told [%s]\n", save,
                             now.join(' ').toUtf8().constData(),
                             Notices().empty() ? "" : Notices().back().toUtf8().constData());
                ok = ok && now == QStringList{QString::fromStdString(file)} && Notices() == told;
            }
            std::vector<std::string> toldText;
            for (const QString &text : told)
                toldText.push_back(text.toStdString());
            ok = ok && file.compare(0, 13, ".talvix-check") == 0 &&
                 talvix::test::ToldFailures(*capture) == toldText &&
                 Stored().PictureSavedPath == old;
            // The folder lets the file go: the next save takes it, and leaves nothing.
            ::unsetenv("KILLSHIM_FAIL");
            Form().m_pCmbPicSavePath->setEditText(QString::fromStdString(folder));
            Window().OnSave();
            ok = ok && left().isEmpty() && Stored().PictureSavedPath == folder;
            std::fprintf(stderr, "left [%s] stored [%s]\n", left().join(' ').toUtf8().constData(),
                         Stored().PictureSavedPath.c_str());
            capture->Detach();
            m_window.reset();
            m_folder.Remove(); // the folder this run of the test made
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A folder refused for what the operator typed (one that cannot hold
// files, one too long for the settings) stops the save before any page
// writes: "Save failed. ..." is told and logged, and the other pages'
// changes (the daily clock sync switched on, the capture mode changed) are
// neither stored nor in force, but wait in the controls. Leaving the page
// with a save keeps the operator there the same way. With the folder
// mended, the same save stores all three.
TEST_F(OptionsTest, ARefusedFolderStopsTheSaveBeforeAnyPageStores)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    const talvix::SystemConfigParam before = Stored();
    ASSERT_FALSE(before.EnableAutoSyncTime);
    const std::string tooLong(261, 'a');
    const struct
    {
        Widgetry::CPathComboBox *Ui::CSysOptWidget::*box;
        std::string folder;
        const char *told;
    } cases[] = {
        {&Ui::CSysOptWidget::m_pCmbPicSavePath, "/sys/kernel",
         "Save failed. Picture files directory /sys/kernel cannot be used: no file can be made in it: Permission "
         "denied."},
        {&Ui::CSysOptWidget::m_pCmbVideoSavePath, tooLong, "Save failed. The path is too long."},
        {&Ui::CSysOptWidget::m_pCmbConfigFileSavePath, tooLong, "Save failed. The path is too long."},
    };
    const auto change = [&](Widgetry::CPathComboBox *box, const std::string &folder) {
        Window().Reload();
        Form().m_pChkAutoSyncTime->click();
        Form().m_pCmbPictureFmt->setCurrentIndex(1 - before.SnapshotPicType);
        box->setEditText(QString::fromStdString(folder));
    };
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), talvix::test::kEventBoundMs));
    for (const auto &c : cases) {
        for (const bool leaving : {false, true}) {
            SCOPED_TRACE(c.folder.substr(0, 20) + (leaving ? ", leaving" : ", saving"));
            change(Form().*c.box, c.folder);
            ViewBroker::CInformationMgr::ClearShownNotices();
            capture->Clear();
            m_answer = 1;
            if (leaving)
                EXPECT_FALSE(Window().OnClose()) << "the operator stays on the page";
            else
                Window().OnSave();
            EXPECT_EQ(std::vector<QString>{c.told}, Notices());
            EXPECT_EQ(std::vector<QString>{c.told}, NoticesOnScreen());
            CloseNotices();
            EXPECT_EQ(std::vector<std::string>{c.told}, talvix::test::ToldFailures(*capture));
            const talvix::SystemConfigParam stored = Stored();
            EXPECT_FALSE(stored.EnableAutoSyncTime);
            EXPECT_EQ(before.SnapshotPicType, stored.SnapshotPicType);
            EXPECT_EQ(before.VideoSavedPath, stored.VideoSavedPath);
            EXPECT_EQ(before.PictureSavedPath, stored.PictureSavedPath);
            EXPECT_EQ(before.ProfileSavedPath, stored.ProfileSavedPath);
            EXPECT_EQ(0, s_syncStarts) << "the daily sync is in force";
            EXPECT_TRUE(Page(0)->IsModified() && Page(1)->IsModified()) << "the changes wait in the controls";
        }
    }

    const std::string fresh = m_folder.Dir() + "pictures";
    change(Form().m_pCmbPicSavePath, fresh);
    ViewBroker::CInformationMgr::ClearShownNotices();
    Window().OnSave();
    EXPECT_EQ(std::vector<QString>{kSaved}, Notices());
    const talvix::SystemConfigParam stored = Stored();
    EXPECT_TRUE(stored.EnableAutoSyncTime);
    EXPECT_EQ(1 - before.SnapshotPicType, stored.SnapshotPicType);
    EXPECT_EQ(fresh, stored.PictureSavedPath);
    EXPECT_EQ(1, s_syncStarts);
    capture->Detach();
}

TEST_F(OptionsTest, AnOldSystemHidesHardDecodingAndSavesAStoredOnOff)
{
    Settings()->SetEnableHardDecode(true);
    Settings()->Save();
    winshim::testing::SetSystemVersion(5, 1);
    Window();
    EXPECT_TRUE(Form().m_pChkHardDecodeEnable->isHidden());
    EXPECT_FALSE(Form().m_pChkHardDecodeEnable->isChecked());
    EXPECT_TRUE(Page(2)->IsModified());
    EXPECT_EQ(kSaved + "It will take effect after reconnecting.", Window().SaveAndPrompt(Page(2)));
    EXPECT_FALSE(Stored().EnableHardDecode);

    winshim::testing::ResetSystemVersion();
    Window().Reload();
    EXPECT_FALSE(Form().m_pChkHardDecodeEnable->isHidden());
}

// The preview page shows what is stored, tells each change, and stores it;
// of its controls only the disconnect switch asks for a reconnection.
TEST_F(OptionsTest, PreviewPageShowsTellsAndStoresEachControl)
{
    Settings()->SetSnapshotPicType(1);
    Settings()->SetDownloadFileMode(2);
    Settings()->SetEnableToolBar(false);
    Settings()->SetEnableResumePreview(false);
    Settings()->SetEnableDisconnectMultiStreams(true);
    Settings()->SetEnableWheelControlZoom(true);
    Settings()->Save();
    Ui::CSysOptWidget &form = Form();
    EXPECT_EQ(form.m_pCmbPictureFmt->count(), 2);
    EXPECT_EQ(form.m_pCmbPictureFmt->currentText(), QString("BMP"));
    EXPECT_EQ(form.m_pCmbDownloadFileMode->count(), 4);
    EXPECT_EQ(form.m_pCmbDownloadFileMode->currentText(), QString("TwoG"));
    EXPECT_FALSE(form.m_pChkEnableToolbar->isChecked());
    EXPECT_FALSE(form.m_pChkResumePreview->isChecked());
    EXPECT_TRUE(form.m_pChkDisconnectMultiStreams->isChecked());
    EXPECT_TRUE(form.m_pChkEnableWheelControlZoom->isChecked());
    EXPECT_FALSE(Page(1)->IsModified());

    const QString reconnect = kSaved + "It will take effect after reconnecting.";
    const struct
    {
        const char *control;
        std::function<void()> change;
        std::function<bool(const talvix::SystemConfigParam &)> stored;
        QString notice;
    } cases[] = {
        {"capture", [&] { form.m_pCmbPictureFmt->setCurrentIndex(0); },
         [](const talvix::SystemConfigParam &p) { return p.SnapshotPicType == 0; }, kSaved},
        {"download", [&] { form.m_pCmbDownloadFileMode->setCurrentIndex(3); },
         [](const talvix::SystemConfigParam &p) { return p.DownloadFileMode == 3; }, kSaved},
        {"toolbar", [&] { form.m_pChkEnableToolbar->setChecked(true); },
         [](const talvix::SystemConfigParam &p) { return p.EnableToolBar; }, kSaved},
        {"resume", [&] { form.m_pChkResumePreview->setChecked(true); },
         [](const talvix::SystemConfigParam &p) { return p.EnableResumePreview; }, kSaved},
        {"disconnect off", [&] { form.m_pChkDisconnectMultiStreams->setChecked(false); },
         [](const talvix::SystemConfigParam &p) { return !p.EnableDisconnectMultiStreams; }, reconnect},
        {"disconnect on", [&] { form.m_pChkDisconnectMultiStreams->setChecked(true); },
         [](const talvix::SystemConfigParam &p) { return p.EnableDisconnectMultiStreams; }, reconnect},
        {"wheel", [&] { form.m_pChkEnableWheelControlZoom->setChecked(false); },
         [](const talvix::SystemConfigParam &p) { return !p.EnableWheelControlZoom; }, kSaved},
    };
    for (const auto &c : cases) {
        c.change();
        EXPECT_TRUE(Page(1)->IsModified()) << c.control;
        ViewBroker::CInformationMgr::ClearShownNotices();
        Window().OnSave();
        EXPECT_EQ(std::vector<QString>{c.notice}, Notices()) << c.control;
        EXPECT_TRUE(c.stored(Stored())) << c.control;
        EXPECT_FALSE(Page(1)->IsModified()) << c.control;
    }
}

TEST_F(OptionsTest, EverySaveHandsTheDisplayScaleToTheController)
{
    Window().SetDisplayScale(3);
    EXPECT_EQ(0, Stored().DisplayScale) << "set, not saved";
    for (int round = 0; round < 2; ++round) {
        CallRecorder::Clear();
        Window().SaveAndPrompt(Page(2));
        EXPECT_EQ(std::vector<std::string>{"ViewBroker CPublicClientController::SetPlayWindowScaleTypeFromOptImage(3)"},
                  CallRecorder::Texts("ViewBroker"));
    }
    EXPECT_EQ(3, Stored().DisplayScale);
}

TEST_F(OptionsTest, TheToolbarStripsShowToggleReorderAndStore)
{
    Widgetry::CToolIconView *preview = Form().m_pListWidgetPreview;
    Widgetry::CToolIconView *playback = Form().m_pListWidgetPlayback;
    QVector<int> ids;
    QVector<bool> shown;
    preview->GetAllAddedToolType(ids, shown);
    EXPECT_EQ((QVector<int>{0, 1, 2, 3, 4, 5, 6, 7}), ids);
    EXPECT_EQ((QVector<bool>{false, true, true, false, false, false, true, false}), shown);
    playback->GetAllAddedToolType(ids, shown);
    EXPECT_EQ((QVector<int>{8, 9, 10, 11}), ids);
    EXPECT_EQ((QVector<bool>{true, true, false, false}), shown);
    EXPECT_EQ(QString("Record"), playback->item(1)->text());

    // A save without change writes nothing: the table stays empty.
    const talvix::ToolbarItemArray before = Toolbar()->CopyToolbarParam();
    EXPECT_EQ(kSaved, Window().SaveAndPrompt(Page(4)));
    EXPECT_EQ(0, ToolbarRows(m_folder.Dir() + "System"));

    emit preview->itemClicked(preview->item(3));
    EXPECT_TRUE(Page(4)->IsModified());
    emit preview->itemClicked(preview->item(3));
    EXPECT_FALSE(Page(4)->IsModified());

    // From the other strip: refused.
    Drop(playback, "Preview", 0, 0);
    playback->GetAllAddedToolType(ids, shown);
    EXPECT_EQ((QVector<int>{8, 9, 10, 11}), ids);
    Drop(playback, "Playback", 3, 0);
    playback->GetAllAddedToolType(ids, shown);
    ASSERT_EQ((QVector<int>{11, 8, 9, 10}), ids);
    emit playback->itemClicked(playback->item(0)); // Download shown
    Window().SaveAndPrompt(Page(4));
    talvix::CToolbarConfig stored;
    stored.Load();
    const talvix::ToolbarItemArray record = stored.CopyToolbarParam();
    EXPECT_EQ(12, ToolbarRows(m_folder.Dir() + "System"));
    EXPECT_EQ((std::vector<int>{11, 8, 9, 10}), std::vector<int>(record.tool + 8, record.tool + 12));
    EXPECT_EQ((std::vector<bool>{true, true, true, false}), std::vector<bool>(record.shown + 8, record.shown + 12));
    EXPECT_NE(before, record);
    EXPECT_EQ(QString(":/Talvix/ToolbarCfg/Images/Public/Control/Toolbar/cfg_download_click.png"),
              CSysOptToolbarSettings::ToolIconPath(11, true));
    EXPECT_TRUE(CSysOptToolbarSettings::ToolIconPath(12, true).isEmpty());
    EXPECT_FALSE(QPixmap(CSysOptToolbarSettings::ToolIconPath(11, true)).isNull());
}
