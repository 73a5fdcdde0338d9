// The main menus and the About dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QActionGroup>
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "AboutDialog.h"
#include "EventBound.h"
#include "FailingDisk.h"
#include "WithoutFileRights.h"
#include "AlarmIOControlDialog.h"
#include "BasePlayWnd.h"
#include "BroadcastDlg.h"
#include "BroadcastLoops.h"
#include "BroadcastMgr.h"
#include "ClientPropertyMgr.h"
#include "DBImportImpl.h"
#include "DeviceCheckTimeDialog.h"
#include "DeviceDBOperation.h"
#include "DeviceManager.h"
#include "FakeDeviceManager.h"
#include "MainMenus.h"
#include "QuitDialog.h"
#include "ResolutionMenu.h"
#include "ShellFixture.h"
#include "SnapShotExplorer.h"
#include "ToldFailures.h"
#include "VedioExplorer.h"
#include "callrecorder/CallRecorder.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/PublicClientController.h"
#include "schemashift/ZipAndUnzip.h"
#include "widgetry/File.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

namespace Talvix {
namespace test {

namespace {

// The UI data controller for the life of a test: a failure's text comes from it.
struct ControllerInstance
{
    // Creation and deletion are tied to the scope, so the controller also goes when an ASSERT
    // leaves the test early. Tests declare it first, which makes it the last local to be
    // destroyed, after the menus and the window.
    ControllerInstance() { ViewBroker::CPublicClientController::CreateInstance(); }
    ~ControllerInstance() { ViewBroker::CPublicClientController::DeleteInstance(); }
};

// Runs the menus on a program folder that holds real databases, with hooks in place of whatever
// would wait for a user: the file chooser, modal dialogs and the saving of the configuration. The
// configuration, the custom values and the hooks are shared by the whole process, so what a test
// changes there has to be put back.
class MainMenusTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the steps of this fixture run
        // while the base's set-up is in force.
        ShellTest::SetUp();
        ViewBroker::CInformationMgr::ClearShownNotices();
        // The file need not exist yet: tests that want a Setup.xml in the folder copy or write it
        // themselves later.
        Config()->LoadConfigXml(QString::fromStdString(m_folder.Dir()) + "Setup.xml");
        // The databases a start leaves, the device plug-in's with its key,
        // and the plug-in's database operation for the import.
        ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase("Entity"));
        // An ASSERT inside a helper only leaves that helper. The wrapper passes the failure on, so
        // that no test runs on a half-made set of databases.
        ASSERT_NO_FATAL_FAILURE(m_folder.MakeDeviceSet());
        // The map gets a pointer to a member of this fixture, and the getter itself captures this,
        // so both are good only until the fixture is destroyed.
        talvix::SetDBOperationMapGetter([this](talvix::DBOperationMap &map) { map["Device"] = &m_device; });
    }
    void TearDown() override
    {
        // Replaced by an empty getter because the one from SetUp refers to this fixture, which is
        // about to go.
        talvix::SetDBOperationMapGetter(talvix::DBOperationMapGetter());
        Custom()->ClearCustomValues();
        // The hooks that tests install capture their local variables by reference, and those are
        // gone by now; a call through a hook left in place would reach dead objects.
        SetMenuFileHookForTest(nullptr);
        SetModalRunnerForTest(nullptr);
        ViewBroker::CClientConfigManager::SetSaveHookForTest(nullptr);
        Config()->LoadConfigXml(QString());
        ShellTest::TearDown();
    }
    static ViewBroker::CClientConfigManager *Config()
    {
        return Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance();
    }
    static ViewBroker::CCustomConfigMgr *Custom() { return Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance(); }
    // The texts of the notices on screen, which are closed.
    static QStringList VisibleNotices()
    {
        // Reads what is really on screen, unlike Notices, which reads the records kept. Since the
        // labels found are closed, a second call returns only what was shown in between; tests
        // also call it with the result unused, to drop the notices of earlier steps.
        QStringList texts;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *label = qobject_cast<QLabel *>(w);
            if (label != nullptr && label->isVisible() && label->objectName() == "ViewBrokerNotice") {
                texts << label->text();
                label->close();
            }
        }
        return texts;
    }
    static QStringList Entries(QMenu *menu)
    {
        // A separator has no text of its own to compare, so it is listed as "-". This lets one
        // list check both the order of the entries and the place of the separators.
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
    static QByteArray ReadWholeFile(const QString &path)
    {
        // A file that cannot be opened gives the same empty array as an empty file. Callers that
        // depend on the contents therefore assert first that the result is not empty.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteWholeFile(const QString &path, const QByteArray &bytes)
    {
        // ASSERT needs a function that returns void, and it stops only this helper; the calling
        // test goes on unless it checks for a fatal failure. The comparison with size() also
        // catches a short write.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
    }
    // Every file under folder (links too, not followed) with the SHA-256 of
    // what it holds; folders by their names.
    static std::map<std::string, std::string> Snapshot(const QString &folder)
    {
        std::map<std::string, std::string> seen;
        // Hidden and System widen the listing to dot files and broken links, so that a stray one
        // left behind shows up as a difference too.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            // Keys are relative to the folder: for "/h/own" the file "/h/own/notes.txt" is kept as
            // "/notes.txt". Two snapshots compare equal only if both were taken with the folder
            // spelled the same way, with or without the closing slash.
            const std::string name = entry.filePath().mid(folder.size()).toStdString();
            // Asked before isDir, which follows a link and would report a linked folder as a plain
            // one. The target is kept as well, so a link that was redirected counts as a change.
            if (entry.isSymLink())
                seen[name] = "link to " + entry.symLinkTarget().toStdString();
            else if (entry.isDir())
                seen[name] = "folder";
            else
                seen[name] = QCryptographicHash::hash(ReadWholeFile(entry.filePath()), QCryptographicHash::Sha256)
                                 .toHex()
                                 .toStdString();
        }
        return seen;
    }
    static QStringList Notices()
    {
        // Records add up during a test, so a later check has to list the earlier texts again, in
        // order.
        QStringList texts;
        for (const ViewBroker::CInformationMgr::Record &record : ViewBroker::CInformationMgr::GetRecords())
            texts << record.strText;
        return texts;
    }

    // Handed out by address through the getter set in SetUp; being a member, it outlives each
    // import that a test starts.
    DevicePlugin::CDeviceDBOperation m_device;
};

} // namespace

// Compares the complete list of each menu, so an entry that is added, dropped or moved fails the
// test. Most menus are created with new and left to the window, their parent; the view menu is a
// local declared after the sizes it uses and is therefore destroyed before them.
TEST_F(MainMenusTest, MenusHoldTheirEntriesInOrder)
{
    QWidget window;
    CResolutionMenu sizes(&window);
    EXPECT_EQ(QStringList({"Open Snapshot File", "Open Video File"}), Entries(new CFileMenu(&window)));
    EXPECT_EQ(QStringList({"Import Client Config File", "Export Client Config File"}), Entries(new CSystemMenu(&window)));
    CViewMenu view(&sizes);
    EXPECT_EQ(QStringList({"1024*768", "1280*1024", "1440*900", "1680*1050", "Maximize", "-"}), Entries(&view));
    EXPECT_EQ(QStringList({"Broadcast", "I/O Control", "Batch SyncTime", "Player"}), Entries(new CToolMenu(&window)));
    auto *help = new CHelpMenu(&window);
    EXPECT_EQ(QStringList({"DeviceWizzard", "User Manual", "About", "Open Source Software Licenses", "Language"}),
              Entries(help));

    // Custom value 6 "1": no manual entry (so no F1 either).
    Custom()->SetCustomValue(6, QByteArray("1"));
    // A new menu is built because the entries are checked as they come out of construction, after
    // the custom value was set. The loop then makes sure that no other entry took over a shortcut.
    auto *plain = new CHelpMenu(&window);
    EXPECT_FALSE(Entries(plain).contains("User Manual"));
    for (QAction *action : plain->actions())
        EXPECT_TRUE(action->shortcut().isEmpty());
}

// Custom value 6 is given a path that climbs out of the program folder. The entry has to answer
// with the notice for a manual that cannot be found.
TEST_F(MainMenusTest, UserManualStaysInTheProgramFolder)
{
    QWidget window;
    CHelpMenu help(&window);
    Custom()->SetCustomValue(6, QByteArray("../x"));
    help.OnOpenUserManual();
    EXPECT_EQ(QStringList({"Cannot find the user manual."}), Notices());
}

// Separates two failures of the same entry: here the manual exists, so the check for a missing
// file passes and only the attempt to open it can fail.
TEST_F(MainMenusTest, AManualThatNoProgramOpensAsksForAPdfReader)
{
    QFile manual(QString::fromStdString(m_folder.Dir()) + "User Manual.pdf");
    // The content only has to make the file exist; the URL handler set below takes the request
    // before any reader would look at it.
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly) && manual.write("%PDF-1.4\n") > 0);
    manual.close();
    QWidget window;
    CHelpMenu help(&window);
    // A handler without that method makes openUrl answer false, as when no
    // program takes the file; and no outside program is started.
    QObject nobody;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &nobody, "NoSuchMethod");
    help.OnOpenUserManual();
    // The handler refers to a local object, so it is unset before that object goes. Nothing
    // between setting and unsetting can leave the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(QStringList({"Please install PDF reader first."}), Notices());
}

// The licenses' file, as the manual: missing, or opened by no program, it
// is told on the screen.
TEST_F(MainMenusTest, LicensesThatNoProgramOpensAreTold)
{
    QWidget window;
    CHelpMenu help(&window);
    // The first call runs with no file in place, the second after the file was written, so one
    // test walks through both refusals.
    help.OnOpenSourceSoftwareLicenses();
    EXPECT_EQ(QStringList({"Cannot find the open source software licenses."}), Notices());

    QFile licenses(QString::fromStdString(m_folder.Dir()) + "Open Source Software Licenses");
    ASSERT_TRUE(licenses.open(QIODevice::WriteOnly) && licenses.write("Licenses\n") > 0);
    licenses.close();
    QObject nobody;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &nobody, "NoSuchMethod");
    help.OnOpenSourceSoftwareLicenses();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The first notice is still in the records, so the second call is checked as the last entry of
    // a list of two.
    EXPECT_EQ(QStringList({"Cannot find the open source software licenses.", "Please install a text viewer first."}),
              Notices());
}

// The chosen name "a.ZIP" already ends in the suffix, but in capitals. The export is expected to
// add ".zip" all the same, giving "a.ZIP.zip", and to leave nothing under the name as it was
// chosen.
TEST_F(MainMenusTest, ExportAppendsZipAndAFailedImportIsReported)
{
    QWidget window;
    CSystemMenu menu(&window);
    QStringList asked;
    const QString dir = QString::fromStdString(m_folder.Dir());
    // The flag tells an export (true) from an import. The import is pointed at a file that was
    // never made, and the captions are collected to show that each entry asked once, in the order
    // of the calls.
    SetMenuFileHookForTest([&](bool save, const QString &caption) {
        asked << caption;
        return save ? dir + "a.ZIP" : dir + "missing.zip";
    });
    menu.OnExportConfigFile();
    EXPECT_TRUE(QFileInfo::exists(dir + "a.ZIP.zip"));
    EXPECT_FALSE(QFileInfo::exists(dir + "a.ZIP"));
    menu.OnImportConfigFile();
    EXPECT_EQ(QStringList({"Export Database File", "Please Select A Database File"}), asked);
    // Failures are read from the notices shown, not from the records. The list is checked for
    // being empty first, since back() on an empty one is undefined.
    const auto failures = ViewBroker::CInformationMgr::GetShownNotices();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ("Failed to import configuration file!", failures.back().strMessage);
}

// Takes the whole way round: export, then import of that same archive. The import only lays its
// files ready under maintain/import; the databases in use are not what this test looks at.
TEST_F(MainMenusTest, AnExportedConfigurationImportsAgainForTheNextStart)
{
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    // QFile::copy refuses to overwrite, so this also shows that the folder held no Setup.xml
    // before. With the copy in place the archive carries a configuration file beside the
    // databases.
    ASSERT_TRUE(QFile::copy(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", dir + "Setup.xml"));
    // Saving answers "conf" and opening answers "conf.zip", because the export appends the suffix
    // itself.
    SetMenuFileHookForTest([&](bool save, const QString &) { return save ? dir + "conf" : dir + "conf.zip"; });
    menu.OnExportConfigFile();
    ASSERT_TRUE(QFileInfo::exists(dir + "conf.zip"));
    EXPECT_EQ(QStringList({"Export databases successful."}), Notices());

    // Checked between the two steps, so that the files found later can only come from the import
    // and not from the export.
    EXPECT_FALSE(QFileInfo::exists(dir + "maintain/import"));
    menu.OnImportConfigFile();
    EXPECT_EQ(QStringList({"Export databases successful.", "Import databases successful. Please restart the software."}),
              Notices());
    // Pending for the next start, as one set.
    for (const char *file : {"System", "Entity", "Device", "dbfiles/DevicePlugin.key", "Setup.xml"})
        EXPECT_TRUE(QFileInfo::exists(dir + "maintain/import/files/" + file)) << file;
    EXPECT_TRUE(ViewBroker::CInformationMgr::GetShownNotices().empty()) << "no failure shown";
}

// An import of databases while one in use is a link the operator made is
// refused on the spot, for the reason the next start would refuse it with:
// nothing waits for that start, and the link stays.
TEST_F(MainMenusTest, AnImportOfDatabasesWhileOneInUseIsALinkIsRefusedOnTheSpot)
{
    const ControllerInstance controller;
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    SetMenuFileHookForTest([&](bool save, const QString &) { return save ? dir + "conf" : dir + "conf.zip"; });
    menu.OnExportConfigFile();
    ASSERT_TRUE(QFileInfo::exists(dir + "conf.zip"));
    // Drops the notice of the successful export; otherwise the count of one below would be wrong.
    VisibleNotices();
    const QString elsewhere = dir + "elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The file is moved away before the link is made, since a link cannot be created under a name
    // that is taken. The database stays reachable through the link with its contents unchanged, so
    // the link is the only thing there is to refuse.
    ASSERT_TRUE(QFile::rename(dir + "Device", elsewhere + "/Device"));
    ASSERT_TRUE(QFile::link(elsewhere + "/Device", dir + "Device"));

    menu.OnImportConfigFile();
    const QStringList shown = VisibleNotices();
    // The size is asserted before shown[0] is read, and it also shows that the refusal is told
    // once and not in several notices.
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ("Failed to import configuration file!\nFailed to import database: The file Device in the program folder "
              "is a link: the imported databases replace the files in use whole, never through a link, so none is "
              "taken over. Put the file itself in place of the link and import the archive again.",
              shown[0].toStdString());
    EXPECT_FALSE(QFileInfo::exists(dir + "maintain/import"));
    // A link that had been replaced by a file would give an empty target here, so this one
    // comparison proves both that it is still a link and where it points.
    EXPECT_EQ(elsewhere + "/Device", QFileInfo(dir + "Device").symLinkTarget());
}

// A "Setup.xml" cut short (the start runs on defaults and keeps it) stays
// out of the archive: the notice on screen names it, and the archive imports.
TEST_F(MainMenusTest, AnExportThatLeftAConfigurationFileOutSaysSoOnScreenAndItsArchiveImports)
{
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    const QByteArray setup = ReadWholeFile(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark");
    // An empty array would mean that the sample was not read; half of it would then be an empty
    // file, a different case from the document cut short that is wanted here.
    ASSERT_FALSE(setup.isEmpty());
    QFile cut(dir + "Setup.xml");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(setup.left(setup.size() / 2));
    cut.close();
    SetMenuFileHookForTest([&](bool save, const QString &) { return save ? dir + "conf" : dir + "conf.zip"; });
    // Clears the screen so that the joined text below holds the notices of the export alone.
    // Joining also makes an unexpected second notice fail the comparison.
    VisibleNotices();
    menu.OnExportConfigFile();
    EXPECT_EQ("Export databases successful. The configuration file Setup.xml was left out of the archive, since it "
              "cannot be used: the document is not well-formed XML.",
              VisibleNotices().join('\n').toStdString());

    menu.OnImportConfigFile();
    EXPECT_EQ("Import databases successful. Please restart the software.", VisibleNotices().join('\n').toStdString());
    // The set is that of a full import less Setup.xml, which is checked on the next line: leaving
    // out one file must not cost the databases.
    for (const char *file : {"System", "Entity", "Device", "dbfiles/DevicePlugin.key"})
        EXPECT_TRUE(QFileInfo::exists(dir + "maintain/import/files/" + file)) << file;
    EXPECT_FALSE(QFileInfo::exists(dir + "maintain/import/files/Setup.xml"));
}

// Works through an export that fails and then three imports that fail. The halved Entity is not
// repaired in between, since two of the archives are built from it.
TEST_F(MainMenusTest, AFailedExportOrImportIsShownOnScreenNamingTheDatabase)
{
    // The failure's text comes from the controller, as in the program.
    const ControllerInstance controller;
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    QString chosen;
    // The hook returns the variable by reference, so setting chosen before a call is enough and
    // the hook need not be installed again.
    SetMenuFileHookForTest([&](bool, const QString &) { return chosen; });
    chosen = dir + "backup.zip";
    menu.OnExportConfigFile();
    // Kept to prove later that the failed export left the archive from before byte for byte as it
    // was.
    const QByteArray previous = ReadWholeFile(dir + "backup.zip");
    ASSERT_FALSE(previous.isEmpty());
    VisibleNotices();

    // "Entity" cut in half: no archive replaces the previous one.
    QFile entity(dir + "Entity");
    // Has to be read before the open below, which empties the file at once.
    const QByteArray sound = ReadWholeFile(dir + "Entity");
    ASSERT_TRUE(entity.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entity.write(sound.left(sound.size() / 2));
    entity.close();
    menu.OnExportConfigFile();
    QStringList shown = VisibleNotices();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown[0].startsWith("Failed to export configuration file!\nThe file Entity could not be exported"))
        << shown[0].toStdString();
    EXPECT_EQ(previous, ReadWholeFile(dir + "backup.zip"));

    // An archive holding that "Entity", one without the devices its groups
    // stand for, and one whose configuration file is a database: each is
    // refused naming what is wrong, and nothing waits for the next start.
    const auto archive = [&](const char *name, const std::vector<std::string> &files) {
        // Packs files straight from the program folder without the export's own checks, which
        // would refuse to make such archives. It returns the full path, ready to be used as the
        // chosen file.
        std::vector<std::string> paths;
        for (const std::string &file : files)
            paths.push_back(dir.toStdString() + file);
        EXPECT_EQ(SchemaShift::CZipAndUnzip::kOk,
                  SchemaShift::CZipAndUnzip::CompressFromFilesToZip((dir + name).toStdString(), paths, -1, ""));
        return dir + name;
    };
    ASSERT_TRUE(QDir().mkpath(dir + "other"));
    // The copy keeps the contents of a database under the name of the configuration file. It lies
    // in a sub-folder so that the program folder itself gets no such Setup.xml.
    ASSERT_TRUE(QFile::copy(dir + "System", dir + "other/Setup.xml"));
    struct Case
    {
        QString archive;
        const char *why;
    };
    // The archives are built while this table is filled, after Entity was cut. The second one
    // holds the halved Entity as well, yet the reason expected is the missing Device and its key,
    // so that lack must be the one told.
    const Case cases[] = {
        {archive("damaged.zip", {"Entity", "Device", "DevicePlugin.key"}), "database Entity cannot be used"},
        {archive("groups.zip", {"Entity", "System"}), "The archive lacks Device and DevicePlugin.key"},
        {archive("setup.zip", {"other/Setup.xml"}), "The configuration file Setup.xml cannot be used"},
    };
    for (const Case &c : cases) {
        chosen = c.archive;
        menu.OnImportConfigFile();
        shown = VisibleNotices();
        ASSERT_EQ(1, shown.size()) << c.why;
        EXPECT_TRUE(shown[0].startsWith("Failed to import configuration file!\n")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.why)) << shown[0].toStdString();
        // Asked after each case, so that a refusal which leaves files behind is blamed on the
        // archive that caused it.
        EXPECT_FALSE(QFileInfo::exists(dir + "maintain/import"));
    }
}

// A refused import's text belongs to the import: a broadcast that its
// device refuses later, in the same run, is told on screen and in its Warn
// line with the device's reason alone.
TEST_F(MainMenusTest, ABroadcastRefusedAfterARefusedImportIsToldWithTheDevicesReasonOnly)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::CreateInstance();
    // These managers are single instances that other tests may have used. They are dropped before
    // the link library is reset and initialised, so that the test begins with new ones.
    Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
    Widgetry::CUiSingleton<CBroadcastMgr>::DestroyInstanceForTest();
    DevlinkTest::Reset();
    ASSERT_TRUE(DLK_Init());
    talvix::test::StartBroadcastLoops();
    talvix::fakes::FakeDeviceManager devices;
    devices.AddDevice(devices.MakeDevice("g-site", "Site 003 Encoder", 1)); // not logged in
    devices.Flush();
    // The fake is a local object that the controller is told to use, so UnitManager has to be
    // called before the test ends and the fake is destroyed.
    controller->InitManager(&devices, nullptr, nullptr);
    QCoreApplication::processEvents();

    QWidget window;
    CSystemMenu menu(&window);
    const QString notes = QString::fromStdString(m_folder.Dir()) + "notes.zip";
    // Plain text under the name of an archive: the import fails on the file itself, before any
    // database could matter, and leaves a failure text that the broadcast below must not pick up.
    WriteWholeFile(notes, "the operator's notes\n");
    SetMenuFileHookForTest([&](bool, const QString &) { return notes; });
    menu.OnImportConfigFile();
    const QStringList refused = VisibleNotices();
    ASSERT_EQ(1, refused.size());
    ASSERT_TRUE(refused[0].contains("it is not a zip archive")) << refused[0].toStdString();

    // Both recorders are emptied after the refused import, so that the lists compared below hold
    // only what the broadcast caused.
    m_capture->Clear();
    CallRecorder::Clear();
    {
        CBroadcastDlg dialog;
        dialog.show();
        QStandardItemModel *model = dialog.GetModelForTest();
        // One row for the one device added above. Without this check, item(0) could be null when
        // its box is ticked.
        ASSERT_EQ(1, model->rowCount());
        model->item(0)->setCheckState(Qt::Checked);
        dialog.OnClickOk();
    }
    const std::string told = "Site 003 Encoder Broadcast failed.The device is not logged in.";
    std::vector<std::string> shown;
    for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
        if (call.operation == "CInformationDlg::ShowInformationAtScreenRightBottom")
            shown.push_back(call.arguments.substr(1, call.arguments.find("\", ") - 1));
    EXPECT_EQ(std::vector<std::string>{told}, shown);
    // The screen and the log are compared with the same single text, so a reason left from the
    // import would fail in either place, and so would a second message.
    EXPECT_EQ(std::vector<std::string>{told}, talvix::test::ToldFailures(*m_capture));

    // The controller lets go of the device manager and is deleted first, then the single instances
    // go, so that later tests do not meet objects tied to this test's fake devices.
    controller->UnitManager();
    ViewBroker::CPublicClientController::DeleteInstance();
    Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
    Widgetry::CUiSingleton<CBroadcastMgr>::DestroyInstanceForTest();
    talvix::test::DestroyBroadcastAndLoops();
    DevlinkTest::Reset();
}

// "maintain", or "maintain/import", that is not the program's own: the
// import and the export are refused on screen naming it, and nothing behind
// it is read, moved, removed or added to.
TEST_F(MainMenusTest, AnImportOrExportIsRefusedWhereMaintainIsNotTheProgramsOwnAndNothingBehindItChanges)
{
    const ControllerInstance controller;
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    QString chosen = dir + "backup.zip";
    SetMenuFileHookForTest([&](bool, const QString &) { return chosen; });
    // Made while maintain is still sound. This archive is a good one, so each refusal in the loop
    // can only be due to the state of the folder.
    menu.OnExportConfigFile();
    const QByteArray archive = ReadWholeFile(chosen);
    ASSERT_FALSE(archive.isEmpty());
    VisibleNotices();

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Lies in a temporary folder of its own, outside the program folder, so that a change made
    // through a link can be told from one made in the program's own place.
    const QString own = home.path() + "/own";
    // The user's folder: an import/ of files and a sub-folder, and more.
    const auto fill = [&own](const QString &at) {
        ASSERT_TRUE(QDir().mkpath(at + "/photos"));
        WriteWholeFile(at + "/notes.txt", "mine");
        WriteWholeFile(at + "/photos/beach.jpg", "mine too");
    };
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        const char *named;
    };
    // The first two cases put a link at one of the two levels; the other two put real things of
    // the wrong kind in its place. The last has a reason of its own, since a real folder can be
    // told from an import only by what it holds.
    const Case cases[] = {
        {"maintain a link to the user's folder holding import/",
         [&] {
             fill(own + "/import");
             WriteWholeFile(own + "/diary.txt", "private");
             ASSERT_TRUE(QFile::link(own, dir + "maintain"));
         },
         "\"maintain\" in the program folder is a link, or not the folder or file"},
        {"maintain/import a link to the user's folder",
         [&] {
             fill(own);
             ASSERT_TRUE(QDir().mkpath(dir + "maintain"));
             ASSERT_TRUE(QFile::link(own, dir + "maintain/import"));
         },
         "\"maintain/import\" in the program folder is a link, or not the folder or file"},
        {"maintain/import a file",
         [&] {
             ASSERT_TRUE(QDir().mkpath(own));
             ASSERT_TRUE(QDir().mkpath(dir + "maintain"));
             WriteWholeFile(dir + "maintain/import", "a file of the user's");
         },
         "\"maintain/import\" in the program folder is a link, or not the folder or file"},
        {"maintain/import a folder of the user's",
         [&] {
             ASSERT_TRUE(QDir().mkpath(own));
             ASSERT_TRUE(QDir().mkpath(dir + "maintain"));
             fill(dir + "maintain/import");
         },
         "\"maintain/import\" in the program folder is a folder that holds no import"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. Removing the name first takes away a link or a plain
        // file; on a real folder it fails without harm, and the next line removes that with its
        // contents. In the other order the recursive removal could start through the link.
        QFile::remove(dir + "maintain");
        QDir(dir + "maintain").removeRecursively();
        QDir(own).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        // Taken after the case is arranged and before either action, so that one pair of snapshots
        // covers both the import and the export.
        const auto userBefore = Snapshot(own);
        const auto maintainBefore = Snapshot(dir + "maintain/");

        chosen = dir + "backup.zip";
        menu.OnImportConfigFile();
        QStringList shown = VisibleNotices();
        ASSERT_EQ(1, shown.size());
        EXPECT_TRUE(shown[0].startsWith("Failed to import configuration file!\n")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(c.named)) << shown[0].toStdString();

        // The export stages its copies in maintain/ too.
        chosen = dir + "again.zip";
        // The export must fail only where maintain itself is a link. If just maintain/import is
        // out of place the export is expected to succeed, and the snapshots below then also show
        // that it left none of its copies behind.
        menu.OnExportConfigFile();
        shown = VisibleNotices();
        ASSERT_EQ(1, shown.size());
        if (QFileInfo(dir + "maintain").isSymLink()) {
            EXPECT_TRUE(shown[0].startsWith("Failed to export configuration file!\n")) << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains(ViewBroker::ProgramPlaceRefusal("maintain"))) << shown[0].toStdString();
            EXPECT_FALSE(QFileInfo::exists(chosen));
        } else {
            EXPECT_EQ("Export databases successful.", shown[0]);
        }
        // Removes the archive of a successful export, so that the check for a file that must not
        // exist starts from nothing in the next round.
        QFile::remove(chosen);

        EXPECT_EQ(userBefore, Snapshot(own));
        EXPECT_EQ(maintainBefore, Snapshot(dir + "maintain/"));
    }
    // The archive was offered for import in each case, so this shows that refusing it never
    // altered it.
    EXPECT_EQ(archive, ReadWholeFile(dir + "backup.zip"));
}

// A "maintain" the program may not write: another user's (met with the
// rights of a plain user), or on a read-only disk (the read-only shim, in a
// process of its own: the test program run again), also where "maintain" is
// still to be made. The export fails with the error on screen and in the
// log, and writes no archive.
TEST_F(MainMenusTest, AnExportIntoAMaintainThatCannotBeWrittenIsToldWithItsError)
{
    const ControllerInstance controller;
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    // The path is built on Root() and not on Dir(), the folder handed to the shim below, so that
    // the failure comes from the copies in maintain and not from the place of the archive.
    const QString chosen = QString::fromStdString(m_folder.Root()) + "-backup.zip";
    SetMenuFileHookForTest([&](bool, const QString &) { return chosen; });
    // Puts the notice, the error lines of the log and the presence of the archive into one string.
    // A single comparison then covers all three, which is needed in the child process below, where
    // only the exit code comes back.
    const auto exportOnce = [&] {
        // Old notices are dropped before the run and the appender is attached for this run only,
        // so nothing from an earlier export is counted.
        VisibleNotices();
        const std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
        menu.OnExportConfigFile();
        capture->Detach();
        std::string logged;
        for (const Zezoz::CCapturedLogEvent &e : capture->Events())
            if (e.level == "ERROR")
                logged += e.logger + " " + e.message + "\n";
        return "shown: " + VisibleNotices().join('\n').toStdString() + "\nlogged: " + logged +
               "archive: " + (QFileInfo::exists(chosen) ? "written" : "none");
    };
    // Builds the string exportOnce must return for a given system error. The same reason appears
    // twice, once under the headline on screen and once after the archive's path in the log.
    const auto failed = [&](const std::string &why) {
        const std::string reason =
            "The copies of the export could not be made in \"maintain\" of the program folder: " + why + ".";
        return "shown: Failed to export configuration file!\n" + reason +
               "\nlogged: talvix.DBOperation Failed to export configuration file [" + chosen.toStdString() +
               "]: " + reason + "\narchive: none";
    };

    ASSERT_TRUE(QDir().mkpath(dir + "maintain"));
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign((dir + "maintain").toStdString()));
    {
        // The rights are given up for this block only and are back when it ends; the chown below
        // depends on that.
        const talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        EXPECT_EQ(exportOnce(), failed("Permission denied"));
    }
    // Gives the folder back to the user running the test with full rights, so that the rest of the
    // test and the clean-up can work in it.
    ASSERT_EQ(0, ::chown((dir + "maintain").toUtf8().constData(), ::geteuid(), ::getegid()));
    ASSERT_EQ(0, ::chmod((dir + "maintain").toUtf8().constData(), 0700));

    // In this style the child is a new start of the test program that runs this test again from
    // the top, so the steps above also take place there, in a folder of the child's own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Declared before the death test so that it is in force when the child process is started, and
    // it stays so until the test ends.
    const talvix::test::FailingDisk readOnly(TALVIX_READONLY_SHIM);
    // The child exits with 0 only if both rounds gave the expected string, and prints what it got
    // so that a mismatch can be read. _Exit runs no destructors, which is why the child removes
    // its own folder beforehand.
    EXPECT_EXIT(
        {
            std::string outcomes;
            for (const bool made : {true, false}) {
                // The second round starts without the folder. It is removed before the variable is
                // set, because the shim would otherwise stand in the way of the removal too.
                if (!made)
                    QDir(dir + "maintain").removeRecursively();
                ::setenv("READONLYSHIM_UNDER", m_folder.Dir().c_str(), 1);
                outcomes += exportOnce() + "\n";
                ::unsetenv("READONLYSHIM_UNDER");
            }
            std::fprintf(stderr, "%s", outcomes.c_str());
            QDir(QString::fromStdString(m_folder.Root())).removeRecursively();
            std::_Exit(outcomes == failed("Read-only file system") + "\n" + failed("Read-only file system") + "\n"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An export into a folder that takes no file (one the program may not
// write, met with the rights of a plain user; a folder of the system that
// holds no files, also for root) is told naming the archive, with the
// system's error, on screen and in the log, and writes nothing.
TEST_F(MainMenusTest, AnExportIntoAFolderThatTakesNoFileIsToldWithTheArchiveAndTheError)
{
    const ControllerInstance controller;
    QWidget window;
    CSystemMenu menu(&window);
    const QString dir = QString::fromStdString(m_folder.Dir());
    ASSERT_TRUE(QDir().mkpath(dir + "closed"));
    // Reading and entering stay allowed and only writing is taken away, so the folder can be found
    // and the failure arises when the archive is made.
    ASSERT_TRUE(QFile::setPermissions(dir + "closed", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const struct
    {
        QString chosen;
        bool withoutRights; // as a plain user meets the folder
        const char *why;
    } cases[] = {
        {dir + "closed/backup.zip", true, "Permission denied"},
        {"/sys/kernel/backup.zip", false, "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        SetMenuFileHookForTest([&](bool, const QString &) { return c.chosen; });
        VisibleNotices();
        const std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
        {
            // Held by pointer because only one of the cases gives up its rights. The block ends
            // before the results are read, so the checks run with the rights restored.
            std::unique_ptr<talvix::test::WithoutFileRights> rights;
            if (c.withoutRights) {
                rights = std::make_unique<talvix::test::WithoutFileRights>();
                ASSERT_TRUE(rights->Holds());
            }
            menu.OnExportConfigFile();
        }
        capture->Detach();
        const QString reason = "The archive " + c.chosen + " could not be written: " + c.why + ".";
        // The expected text includes the path and the system's words. For the second row it ends
        // in: The archive /sys/kernel/backup.zip could not be written: Permission denied.
        EXPECT_EQ(VisibleNotices(), QStringList{"Failed to export configuration file!\n" + reason});
        std::vector<std::string> logged;
        for (const Zezoz::CCapturedLogEvent &e : capture->Events())
            if (e.level == "ERROR")
                logged.push_back(e.logger + " " + e.message);
        EXPECT_EQ(logged, std::vector<std::string>{"talvix.DBOperation Failed to export configuration file [" +
                                                   c.chosen.toStdString() + "]: " + reason.toStdString()});
        EXPECT_FALSE(QFileInfo::exists(c.chosen));
    }
}

// Goes through the four outcomes in turn: the same language, a refusal, a failed save and a
// success. Each builds on the state the one before must have left, so the order matters.
TEST_F(MainMenusTest, LanguageSwitchAsksSavesAndKeepsTheMark)
{
    QWidget window;
    CHelpMenu help(&window);
    QActionGroup *group = help.GetLanguageGroup();
    ASSERT_EQ(2, group->actions().size());
    QAction *english = group->actions()[0];
    QAction *chinese = group->actions()[1];
    EXPECT_TRUE(english->isChecked());

    help.OnLanguageTriggered(english); // the current language: nothing asked
    EXPECT_TRUE(m_messages.empty());

    m_answer = 0;
    // Moves the mark first, as a click on the entry does in an exclusive group. The handler thus
    // starts with the wrong entry checked and has to set the old one back after the refusal.
    chinese->setChecked(true);
    help.OnLanguageTriggered(chinese);
    EXPECT_EQ(1u, m_messages.size());
    EXPECT_TRUE(english->isChecked()) << "a refusal keeps the mark";
    EXPECT_EQ(0, Config()->GetClientLanguage());

    m_answer = 1;
    // The user agrees this time but the save reports failure, so the language must stay 0 even
    // though the question was answered with yes.
    ViewBroker::CClientConfigManager::SetSaveHookForTest([](int, const QString &) { return false; });
    help.OnLanguageTriggered(chinese);
    EXPECT_TRUE(Notices().contains("Switch Language failed!"));
    EXPECT_EQ(0, Config()->GetClientLanguage());
    // The last call has to reach the real save, so the hook is taken out first.
    ViewBroker::CClientConfigManager::SetSaveHookForTest(nullptr);

    help.OnLanguageTriggered(chinese);
    EXPECT_TRUE(Notices().contains("Switch Language succeeded."));
    EXPECT_EQ(1, Config()->GetClientLanguage());
    EXPECT_TRUE(chinese->isChecked());
}

// The explorer belongs to the window, so counting the window's children shows how many exist. Two
// calls must leave one, and deleting it must not leave the menu with a dangling pointer.
TEST_F(MainMenusTest, SnapshotExplorerIsMadeOnceWhileItLives)
{
    QWidget window;
    CFileMenu menu(&window);
    menu.OnOpenSnapshotFile();
    menu.OnOpenSnapshotFile();
    EXPECT_EQ(1, window.findChildren<CSnapShotExplorer *>().size());
    delete window.findChildren<CSnapShotExplorer *>().first();
    menu.OnOpenSnapshotFile();
    EXPECT_EQ(1, window.findChildren<CSnapShotExplorer *>().size()) << "made again once gone";
}

// Tells apart three kinds of window: those shown and kept while they live, the broadcast dialog,
// which runs modally but is kept, and the time check, which is made for one run and gone after it.
TEST_F(MainMenusTest, FileAndToolsEntriesOpenTheirWindowsAndMakeGoneOnesAgain)
{
    QWidget window;
    CFileMenu file(&window);
    CToolMenu tools(&window);
    QStringList modal;
    // Answers in place of the modal loop, which would block the test. The class name is recorded
    // to show which dialog would have opened.
    SetModalRunnerForTest([&](QDialog *dialog) {
        modal << dialog->metaObject()->className();
        return 0;
    });
    auto trigger = [](QMenu &menu, const QString &text) {
        // Looks the entry up by its text and goes through the action itself, so its connection is
        // tested too. A text that matches nothing triggers nothing, and the counts that follow
        // then fail.
        for (QAction *action : menu.actions())
            if (action->text() == text)
                action->trigger();
    };
    // The windows kept while they live: one each, made again once gone.
    auto once = [&](QMenu &menu, const QString &text, auto *kind) {
        using Window = std::remove_pointer_t<decltype(kind)>;
        // Triggered twice so that a second window would be noticed, then once more after the
        // delete to show that the menu knows its window is gone.
        trigger(menu, text);
        trigger(menu, text);
        const auto made = window.findChildren<Window *>();
        ASSERT_EQ(1, made.size()) << text.toStdString();
        EXPECT_TRUE(made.first()->isVisible()) << text.toStdString();
        delete made.first();
        trigger(menu, text);
        EXPECT_EQ(1, window.findChildren<Window *>().size()) << text.toStdString() << " made again";
    };
    // The null pointer only tells the lambda which class to look for; it is never read.
    once(file, "Open Video File", static_cast<CVedioExplorer *>(nullptr));
    once(tools, "Player", static_cast<CBasePlayWnd *>(nullptr));
    once(tools, "I/O Control", static_cast<CAlarmIOControlDialog *>(nullptr));

    trigger(tools, "Broadcast");
    trigger(tools, "Batch SyncTime");
    EXPECT_EQ(QStringList({"CBroadcastDlg", "CDeviceCheckTimeDialog"}), modal);
    EXPECT_EQ(1, window.findChildren<CBroadcastDlg *>().size());
    delete window.findChildren<CBroadcastDlg *>().first();
    trigger(tools, "Broadcast");
    EXPECT_EQ(1, window.findChildren<CBroadcastDlg *>().size()) << "made again";
    EXPECT_EQ(0, window.findChildren<CDeviceCheckTimeDialog *>().size()) << "one for each run";
}

// Feeds known figures through the controller and reads them back from the labels, which proves the
// path from the device manager to the dialog.
TEST_F(MainMenusTest, AboutCountsComeFromTheDeviceManager)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::CreateInstance();
    talvix::fakes::FakeDeviceManager devices;
    devices.usedEncodingDevices = 3;
    // The dialog must show the third figure, 64, as the limit after the 3 devices in use, and the
    // fifth and sixth as 10 / 256. The other figures are zero, so picking a wrong one would show.
    devices.resourceFigures = {0, 0, 64, 0, 10, 256};
    controller->InitManager(&devices, nullptr, nullptr);
    {
        // The inner block destroys the dialog before the device manager is taken away from the
        // controller.
        CAboutDialog about;
        EXPECT_EQ("3 / 64", about.GetForm().m_EncodingNumLabel->text());
        EXPECT_EQ("10 / 256", about.GetForm().m_ChannelNumLabel->text());
    }
    controller->UnitManager();
    ViewBroker::CPublicClientController::DeleteInstance();
}

// Covers the dialog without a device manager, and then how the version type and a custom version
// text change what it shows.
TEST_F(MainMenusTest, AboutShowsCountsVersionAndBuildDate)
{
    // The input has the form of the compiler's __DATE__, which pads a day below ten with a space.
    // "Jan  5 2024" therefore needs the padding turned into a zero to give eight digits, 20240105.
    EXPECT_EQ("20240105", CAboutDialog::BuildDateDigits("Jan  5 2024"));
    EXPECT_EQ("20231231", CAboutDialog::BuildDateDigits("Dec 31 2023"));
    {
        CAboutDialog about;
        EXPECT_EQ("0 / 256", about.GetForm().m_EncodingNumLabel->text()) << "no device manager";
        EXPECT_EQ(QSize(420, 360), about.size());
    }
    // Version type 1 hides the rights line and takes 50 pixels off the height, from 360 to 310;
    // custom value 5 replaces the version text.
    Config()->SetVersionType(1);
    Custom()->SetCustomValue(5, QByteArray("Custom 2.0"));
    {
        CAboutDialog about;
        EXPECT_EQ(QSize(420, 310), about.size());
        EXPECT_TRUE(about.GetForm().m_pRightsLabel->isHidden());
        EXPECT_EQ("Custom 2.0", about.GetForm().m_pLabelVersion->text());
    }
    // The configuration object is shared by all tests in the process, and TearDown does not set
    // the version type itself.
    Config()->SetVersionType(0);
}

// The version type decides first: with 1 the contact rows stay hidden even in language 1. With 0
// the home page and the rights show, and the telephone and mail rows join them for language 1
// alone, which also makes the dialog larger.
TEST_F(MainMenusTest, AboutContactRowsAndSizeFollowTheVersionAndTheLanguage)
{
    const struct
    {
        int version;
        int language;
        bool telephoneAndMail;
        bool homePageAndRights;
        QSize size;
    } cases[] = {
        {1, 1, false, false, {420, 310}},
        {0, 1, true, true, {430, 400}}, // Chinese
        {0, 19, false, true, {420, 360}},
    };
    const QString setup = QString::fromStdString(m_folder.Dir()) + "LanguageSetup.xml";
    for (const auto &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + ", language " + std::to_string(c.language));
        // The language is brought in by a configuration file, as at a start, and is written anew
        // for each case; Truncate keeps no rest of the file before.
        QFile file(setup);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ClientConfig Version=\"2.7.0.1\">"
                                  "<Language><Value>%1</Value></Language></ClientConfig>\n")
                       .arg(c.language)
                       .toUtf8());
        file.close();
        ASSERT_TRUE(Config()->LoadConfigXml(setup));
        CClientPropertyMgr::Instance()->LoadLanguage();
        // Confirms that the number arrived before the dialog is built, so that a wrong layout is
        // not blamed on the dialog when the language never changed.
        ASSERT_EQ(c.language, CClientPropertyMgr::Instance()->GetLanguageType());
        Config()->SetVersionType(c.version);
        CAboutDialog about;
        const AboutDialogClass &form = about.GetForm();
        // Asks isHidden and not isVisible: the dialog is never shown here, so isVisible would be
        // false for each row, while isHidden tells whether the row itself was hidden.
        for (QWidget *row : std::initializer_list<QWidget *>{form.m_pTelLabel, form.m_pTelContent, form.m_pEmailLabel,
                                                             form.m_pEmailContent})
            EXPECT_EQ(c.telephoneAndMail, !row->isHidden()) << row->objectName().toStdString();
        for (QWidget *row : std::initializer_list<QWidget *>{form.m_pHomePageLabel, form.m_pHomePageContent,
                                                             form.m_pRightsLabel})
            EXPECT_EQ(c.homePageAndRights, !row->isHidden()) << row->objectName().toStdString();
        EXPECT_EQ(c.size, about.size());
    }
    Config()->SetVersionType(0);
    // The last case leaves language 19 in the single instance; destroying it makes the next user
    // of it start afresh.
    CClientPropertyMgr::DestroyInstanceForTest();
}

// The darkest grey of a widget's picture and the mean grey (its panel, which
// covers most of it).
std::pair<int, int> Greys(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    // Starts at the lightest value so that the first pixel replaces it. Two pixels of grey 40 and
    // 200 give {40, 120}.
    int darkest = 255;
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            darkest = std::min(darkest, grey);
            sum += grey;
        }
    // The lower bound of 1 avoids a division by zero for an empty picture. Such a picture yields
    // {255, 0}, which fails both limits used below and so cannot pass for a readable dialog.
    const long long count = std::max(1LL, static_cast<long long>(image.width()) * image.height());
    return {darkest, static_cast<int>(sum / count)};
}

// Judges the drawn pixels and not the style sheets, because the final colours come from several
// sheets together. Text counts as dark when the darkest grey is under 110, and a panel as light
// when the mean is over 170.
TEST_F(MainMenusTest, DialogTextsAreDarkOnTheirLightPanelsUnderTheProgramsStyleSheets)
{
    // As the program has them: the toolkit's sheets on the application, the
    // program's own on the main window the dialogs belong to.
    const QString appSheet = qApp->styleSheet();
    const QString folder = QStringLiteral(":/Widgetry/Qss/Qss/Widgetry/");
    QStringList toolkit = QDir(folder).entryList(QDir::Files);
    // The sheet for one platform is left out, and the list is then checked, since an empty one
    // would test the dialogs without the toolkit's styles.
    toolkit.removeOne(QStringLiteral("MacSpecial.qss"));
    ASSERT_FALSE(toolkit.isEmpty());
    qApp->setStyleSheet(Widgetry::CFile::ReadAll(toolkit, folder));
    QWidget window;
    window.setStyleSheet(Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss"), QStringLiteral("ControlPanel.qss")},
                                                  QStringLiteral(":/Talvix/Qss/Qss/Talvix/")));
    {
        // The window is the parent, and that is how its style sheet reaches the dialog; without a
        // parent only the application's sheet would apply.
        CAboutDialog about(&window);
        about.show();
        for (QWidget *part : std::initializer_list<QWidget *>{about.GetForm().label_5, about.GetForm().m_pLabelVersion,
                                                              about.GetForm().m_ResourcesLabel, about.GetForm().m_pOkBtn}) {
            const auto greys = Greys(part);
            EXPECT_LT(greys.first, 110) << part->objectName().toStdString() << ": text too light";
            EXPECT_GT(greys.second, 170) << part->objectName().toStdString() << ": panel not light";
        }
    }
    {
        talvix::CQuitDialog quit(&window);
        quit.show();
        QLabel *question = quit.findChild<QLabel *>(QStringLiteral("label"));
        ASSERT_NE(nullptr, question);
        const auto greys = Greys(question);
        EXPECT_LT(greys.first, 110) << "question text too light";
        EXPECT_GT(greys.second, 170) << "the dialog's panel is dark under its black question";
    }
    // The sheet belongs to the whole application and would otherwise colour the widgets of later
    // tests.
    qApp->setStyleSheet(appSheet);
}

// The quit question as the close button asks it: Return answers the button
// the focus ring marks (OK where it opens, Cancel after Tab, the close cross
// after Cancel, then OK again), Space the same, Escape cancels.
TEST_F(MainMenusTest, TheQuitQuestionAnswersTheFocusedButton)
{
    QWidget window;
    const struct
    {
        int tabs;
        Qt::Key key;
        const char *focused;
        int answer;
    } rows[] = {
        {0, Qt::Key_Return, "BaseDialogConfirmBtn", QDialog::Accepted},
        {1, Qt::Key_Return, "BaseDialogCancelBtn", QDialog::Rejected},
        {2, Qt::Key_Return, "BaseDialogCloseBtn", QDialog::Rejected},
        {3, Qt::Key_Return, "BaseDialogConfirmBtn", QDialog::Accepted},
        {1, Qt::Key_Enter, "BaseDialogCancelBtn", QDialog::Rejected},
        {1, Qt::Key_Space, "BaseDialogCancelBtn", QDialog::Rejected},
        {0, Qt::Key_Escape, "BaseDialogConfirmBtn", QDialog::Rejected},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.tabs) + " tabs, key " + std::to_string(row.key));
        // A new dialog for each row, so that the focus starts at its first button again and no
        // earlier answer remains.
        talvix::CQuitDialog quit(&window);
        QString focused;
        bool closedByKey = false;
        // Queued before exec, which blocks, so the lambda runs inside the dialog's own event loop.
        // With the dialog as context it is dropped if the dialog goes first.
        QTimer::singleShot(0, &quit, [&] {
            // Keys are sent to the widget with the focus, and that is settled only once the window
            // is active. The wait is bounded, and on a timeout the dialog is ended so that exec
            // returns.
            if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &quit; }, talvix::test::kEventBoundMs)) {
                ADD_FAILURE() << "the quit question never became the active window";
                quit.done(-1);
                return;
            }
            // The focus is asked for again on each pass, since each Tab moves it. Three steps lead
            // through Cancel and the cross back to OK.
            for (int i = 0; i < row.tabs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            // Noted before the answering key is sent, because that key should close the dialog and
            // the focus would then be somewhere else.
            focused = focus != nullptr ? focus->objectName() : QStringLiteral("none");
            QTest::keyClick(focus, row.key);
            // Read before the fallback below, so that a dialog ended by done is not taken for one
            // closed by the key. The result -1 is neither Accepted nor Rejected, so the comparison
            // of the answer fails as well.
            closedByKey = !quit.isVisible();
            if (quit.isVisible())
                quit.done(-1);
        });
        EXPECT_EQ(row.answer, quit.exec());
        EXPECT_EQ(QString(row.focused), focused);
        EXPECT_TRUE(closedByKey);
    }
}

} // namespace test
} // namespace Talvix
