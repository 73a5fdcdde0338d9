// The client configuration ("Setup.xml"), the customisation and debugging
// options, the notices and the status monitor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "FailingDisk.h"
#include "WithoutFileRights.h"
#include "FakeDeviceManager.h"
#include "ToldFailures.h"
#include "SystemManagerInterface.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SetupXmlFormat.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/InformationDlg.h"
#include "zezoz/LogCapture.h"

using namespace ViewBroker;

namespace {

// An empty array comes back both for a file that can't be opened and for one with no bytes, so a
// comparison with empty bytes doesn't prove that the file exists.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so a shorter text leaves nothing of the longer one before it.
// A failed ASSERT_TRUE returns from this helper alone: the test is marked failed, but its body
// goes on. The QFile closes as the helper returns, so a load on the next line sees the whole text.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The document most tests start from. Its values differ from the defaults the tests expect without
// a file (language 19 against 0, heap dump true against false), so a getter can't pass by falling
// back. "Custom" is there to show that a save carries along items it wasn't asked to change.
const QByteArray kSetup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<ClientConfig Version=\"2.7.0.1\">\n"
                          "  <Language><Value>19</Value></Language>\n"
                          "  <MiniDumpWithHeap><Value>true</Value></MiniDumpWithHeap>\n"
                          "  <VersionType><Value>1</Value></VersionType>\n"
                          "  <Skin><Value>BlackRedSkin</Value></Skin>\n"
                          "  <Custom><Value>kept</Value></Custom>\n"
                          "</ClientConfig>\n";

// Each test gets a new temporary folder, so "Setup.xml" does not exist until the test writes it.
// The log capture runs from SetUp to TearDown and its events pile up in between; a test that
// counts the errors of one step clears it just before that step.
class ClientConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("Setup.xml");
        m_capture = Zezoz::CCaptureAppender::Attach();
    }
    void TearDown() override { m_capture->Detach(); }

    // Counts the captured events of level "ERROR" since the capture was attached or last cleared;
    // each comparison adds 0 or 1.
    int ErrorLines() const
    {
        int n = 0;
        for (const auto &e : m_capture->Events())
            n += e.level == "ERROR";
        return n;
    }

    QTemporaryDir m_dir;
    QString m_path;
    // Loaded by the tests themselves. Tests that need the state of a fresh run make a local
    // manager instead, because what a load found stays with the manager and decides what a later
    // save does.
    CClientConfigManager m_config;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

} // namespace

// Key 0 reaches the "Language" item and kKeySkin the "Skin" item. A key whose item is absent from
// the document, and a number out of range such as -1, both give null rather than an empty item, so
// callers have to test the pointer.
TEST_F(ClientConfigTest, ItemsAreReadByNumberThroughTheirKeyNames)
{
    WriteFile(m_path, kSetup);
    ASSERT_TRUE(m_config.LoadConfigXml(m_path));
    // ASSERT rather than EXPECT, since the next line dereferences the pointer and a null there
    // would crash the whole test program.
    ASSERT_NE(nullptr, m_config.GetClientConfig(0));
    EXPECT_EQ(QString("19"), m_config.GetClientConfig(0)->GetValue());
    EXPECT_EQ(QString("BlackRedSkin"), m_config.GetClientConfig(CClientConfigManager::kKeySkin)->GetValue());
    EXPECT_EQ(nullptr, m_config.GetClientConfig(CClientConfigManager::kKeyLayoutPlugin));
    EXPECT_EQ(nullptr, m_config.GetClientConfig(-1));
    EXPECT_EQ(19, m_config.GetClientLanguage());
    EXPECT_TRUE(m_config.IsMiniDumpWithHeap());
    EXPECT_EQ(1, m_config.GetVersionType());
    EXPECT_EQ(0, ErrorLines());
}

TEST_F(ClientConfigTest, MissingOrMalformedFilesLeaveNoItemsAndOnlyMalformedOnesAreErrors)
{
    EXPECT_FALSE(m_config.LoadConfigXml(m_path));
    EXPECT_EQ(0, ErrorLines());
    EXPECT_EQ(0, m_config.GetClientLanguage());
    EXPECT_FALSE(m_config.IsMiniDumpWithHeap());

    // One document per reason to refuse: a closing tag that doesn't match, a root of another name,
    // an item holding bare text instead of a Value element, the same item twice, and an attribute
    // on the root that isn't accepted.
    const QByteArray malformed[] = {
        "<ClientConfig><Language><Value>1</Value></ClientConfig>",
        "<Other><Language><Value>1</Value></Language></Other>",
        "<ClientConfig><Language>1</Language></ClientConfig>",
        "<ClientConfig><Language><Value>1</Value></Language><Language><Value>2</Value></Language></ClientConfig>",
        "<ClientConfig Extra=\"1\"/>",
    };
    for (const QByteArray &doc : malformed) {
        // A good file is loaded first so that the manager holds language 19. The null item after
        // the failed load then proves that the load dropped the earlier items, not merely that it
        // added none.
        WriteFile(m_path, kSetup);
        ASSERT_TRUE(m_config.LoadConfigXml(m_path));
        // Leaves just the events of the malformed load, so the count of 1 below belongs to it
        // alone.
        m_capture->Clear();
        WriteFile(m_path, doc);
        EXPECT_FALSE(m_config.LoadConfigXml(m_path)) << doc.constData();
        EXPECT_EQ(1, ErrorLines()) << doc.constData();
        EXPECT_EQ(nullptr, m_config.GetClientConfig(0)) << doc.constData();
        EXPECT_EQ(doc, ReadFile(m_path)) << "reading never writes";
    }
}

TEST_F(ClientConfigTest, SaveWritesTheWholeFilePrivatelyAndKeepsOtherItems)
{
    WriteFile(m_path, kSetup);
    ASSERT_TRUE(m_config.LoadConfigXml(m_path));
    // Key 0 replaces an existing item, "19" becoming "2", while the save of key 10 must not undo
    // the one before it: both values are read back together below.
    ASSERT_TRUE(m_config.SaveConfigXml(0, "2", false));
    ASSERT_TRUE(m_config.SaveConfigXml(10, "80", false));
    EXPECT_EQ(QString("2"), m_config.GetClientConfig(0)->GetValue());

    // A second manager has no memory of the saves, so what it returns must have come from the
    // file.
    CClientConfigManager again;
    ASSERT_TRUE(again.LoadConfigXml(m_path));
    EXPECT_EQ(2, again.GetClientLanguage());
    EXPECT_EQ(QString("80"), again.GetClientConfig(10)->GetValue());
    EXPECT_EQ(QString("BlackRedSkin"), again.GetClientConfig(7)->GetValue());
    // Looked for in the raw bytes, because the getters above reach items by key number and would
    // not show that this item and the root's version survived the rewriting.
    EXPECT_TRUE(ReadFile(m_path).contains("<Custom><Value>kept</Value></Custom>"));
    EXPECT_TRUE(ReadFile(m_path).contains("Version=\"2.7.0.1\""));
    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(m_path).constData(), &st));
    // The mask 0777 drops the file type bits, leaving the permissions: read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    // Two saves that must fail: a key one past the highest, and a value with the character U+0001,
    // which XML 1.0 does not allow even as a character reference. The value in memory must remain
    // "2" after both.
    EXPECT_FALSE(m_config.SaveConfigXml(CClientConfigManager::kMaxKey + 1, "x", false));
    EXPECT_FALSE(m_config.SaveConfigXml(0, QString(QChar(1)), false)); // XML cannot carry it
    EXPECT_EQ(QString("2"), m_config.GetClientConfig(0)->GetValue());
}

// Each round plays a new run that finds a damaged file. In the first the name ".bad" is free; in
// the second it is taken by the first round's file, so the next name, ".bad.1", has to be used.
TEST_F(ClientConfigTest, SavingOverAnUnreadableFileKeepsItAsideNeverOverAnEarlierOne)
{
    for (const char *kept : {".bad", ".bad.1"}) {
        SCOPED_TRACE(kept);
        // The suffix makes the bytes of each round different: "<ClientConfig>broken.bad", then
        // "<ClientConfig>broken.bad.1". With equal bytes the check after the loop could not tell
        // whether the first file had been replaced by the second.
        const QByteArray broken = QByteArray("<ClientConfig>broken") + kept;
        WriteFile(m_path, broken);
        CClientConfigManager config;
        EXPECT_FALSE(config.LoadConfigXml(m_path));
        ASSERT_TRUE(config.SaveConfigXml(0, "3", false));
        EXPECT_EQ(broken, ReadFile(m_path + kept));
        CClientConfigManager again;
        ASSERT_TRUE(again.LoadConfigXml(m_path));
        EXPECT_EQ(3, again.GetClientLanguage());
    }
    EXPECT_EQ(QByteArray("<ClientConfig>broken.bad"), ReadFile(m_path + ".bad"));
}

// An unreadable file whose keep-aside is not on the disk (the kill shim fails
// the folder's flush and the move back), or is not made at all (the rename
// fails), in a child process: the log says where the file is; the save goes
// on only when the file was moved, and one not moved is never written over.
TEST_F(ClientConfigTest, AnUnreadableFileKeptAsideOnlyForNowOrNotAtAllIsToldAsItIs)
{
    // In this style the child starts the test program again and runs this test from its beginning
    // up to the statement under test. SetUp therefore runs in the child too, and the child has a
    // temporary folder of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = m_path.toStdString();
    const std::string folder = m_dir.path().toStdString();
    // The texts of "fail" and "said" contain the path, so they are built at run time from this
    // process's folder. "expected" is a regular expression matched against the child's stderr,
    // which is why its square brackets are escaped.
    const struct {
        const char *what;
        std::string fail; // the shim's lines
        std::string said;
        const char *expected;
    } cases[] = {
        {"moved, neither flushed nor undone",
         talvix::test::FailingDisk::KeptAsideForNow(folder, path),
         "The unreadable client configuration [" + path + "] is kept as [" + path + ".bad], but this could not be "
         "written to the disk (Input/output error), so after a power cut it may be back under its own name.",
         "saved 1 file \\[new\\] bad \\[old\\] said 1"},
        {"not moved", talvix::test::FailingDisk::NotKeptAside(path),
         "Failed to keep the unreadable client configuration [" + path + "] aside (Input/output error); it is "
         "left as it is.",
         "saved 0 file \\[old\\] bad \\[\\] said 1"},
    };
    const talvix::test::FailingDisk disk(TALVIX_KILL_SHIM);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_path + ".bad");
        WriteFile(m_path, "<ClientConfig>broken");
        disk.Fail(c.fail);
        // The captured events live in the child's memory, so the child prints its findings to
        // stderr, which is unbuffered, and the parent matches that line. std::_Exit runs no
        // destructors, so the temporary folder has to be removed by hand before it.
        EXPECT_EXIT(
            {
                CClientConfigManager config;
                config.LoadConfigXml(m_path);
                const bool saved = config.SaveConfigXml(0, "3", false);
                int said = 0;
                for (const auto &e : m_capture->Events())
                    said += e.message == c.said;
                const auto seen = [](const QByteArray &bytes) {
                    // Turns the contents into a short word: "old" for exactly the damaged text,
                    // "new" for a file with the saved value 3, and empty for anything else, a
                    // missing file included. "file [old] bad []" thus means that nothing was moved
                    // or written.
                    return bytes == "<ClientConfig>broken" ? "old" : bytes.contains("<Value>3</Value>") ? "new" : "";
                };
                std::fprintf(stderr, "saved %d file [%s] bad [%s] said %d\n", saved, seen(ReadFile(m_path)),
                             seen(ReadFile(m_path + ".bad")), said);
                m_dir.remove(); // the folder this run of the test made
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.expected);
    }
}

// A link the operator made at "Setup.xml" stays a link: an unreadable file
// behind it is kept aside beside itself and the save writes where it points.
TEST_F(ClientConfigTest, ALinkedSetupFileIsSavedThroughAndItsUnreadableFileKeptBesideIt)
{
    // A second folder, so that "beside the target" and "beside the link" are different places and
    // the two ".bad" checks below can tell them apart.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString mine = shared.filePath("mine.xml");
    WriteFile(mine, "<ClientConfig>broken");
    ASSERT_TRUE(QFile::link(mine, m_path));
    CClientConfigManager config;
    EXPECT_FALSE(config.LoadConfigXml(m_path));
    ASSERT_TRUE(config.SaveConfigXml(0, "3", false));
    EXPECT_EQ(QByteArray("<ClientConfig>broken"), ReadFile(mine + ".bad"));
    EXPECT_TRUE(ReadFile(mine).contains("<Value>3</Value>"));
    // A save that renamed a new file over "Setup.xml" would leave a plain file there, with no link
    // target, and the operator's own file would no longer be updated.
    EXPECT_EQ(mine, QFileInfo(m_path).symLinkTarget()) << "the link stays";
    EXPECT_FALSE(QFile::exists(m_path + ".bad"));
}

// A file there that could not be read (another user's, an I/O error) is not
// damaged: it is left byte for byte as it is, said with its error, and no
// save of that run replaces it, not even once it could be read.
TEST_F(ClientConfigTest, AFileThatCannotBeReadIsLeftAsItIsForTheWholeRun)
{
    // The error text is both part of the expected messages and the switch that selects how the
    // unreadable file is set up.
    const struct {
        const char *what;
        const char *error;
    } cases[] = {{"another user's", "Permission denied"}, {"an I/O error", "Input/output error"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_path);
        WriteFile(m_path, kSetup);
        // The file whose state is compared before and after. It is the configuration itself in the
        // first case and what the link points to in the second, because stat follows links.
        std::string target = m_path.toStdString();
        if (std::string(c.error) == "Input/output error") {
            // Reading this process's memory at address 0 fails so.
            QFile::remove(m_path);
            ASSERT_TRUE(QFile::link("/proc/self/mem", m_path));
            target = "/proc/self/mem";
        } else {
            ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(target));
        }
        // Taken after the file was prepared, so the owner compared at the end is the one it had
        // when the load met it.
        struct stat before {};
        ASSERT_EQ(0, ::stat(target.c_str(), &before));
        m_capture->Clear();
        CClientConfigManager config;
        {
            // The reduced rights last until the end of this block. The save after the block runs
            // with the rights restored, yet must still be refused: the manager remembers the
            // failed read and doesn't try the file again.
            const talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            EXPECT_FALSE(config.LoadConfigXml(m_path));
            EXPECT_FALSE(config.SaveConfigXml(CClientConfigManager::kKeyLanguage, "2", false));
        }
        // Readable again, in the same run: still left as it is.
        EXPECT_FALSE(config.SaveConfigXml(CClientConfigManager::kKeySkin, "Other", false));
        // 0 and not 19, although the file holds 19 in the first case: nothing of an unread file is
        // used.
        EXPECT_EQ(0, config.GetClientLanguage());
        const std::string left =
            "\"Setup.xml\" in the program folder could not be read (" + std::string(c.error) + "), and it is left as it is";
        EXPECT_EQ(left + ": the default settings apply, and no change of them is saved in this run.",
                  config.GetLeftAsItIsText().toStdString());
        // One error each for the load, the save without rights and the save after them. Index 0 is
        // the load and index 2 the last save, which must still give the error of the original
        // read.
        ASSERT_EQ(3, ErrorLines());
        EXPECT_EQ("Failed to read the client configuration [" + m_path.toStdString() + "]: " + left +
                      "; defaults used.",
                  m_capture->Events()[0].message);
        EXPECT_EQ("Failed to write the client configuration [" + m_path.toStdString() + "]: " + left + ".",
                  m_capture->Events()[2].message);
        struct stat after {};
        ASSERT_EQ(0, ::stat(target.c_str(), &after));
        // The same inode means that no new file was renamed into place, the same modification time
        // that the old one was not rewritten, and the same owner that it was not taken over.
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
        EXPECT_EQ(before.st_uid, after.st_uid);
        EXPECT_FALSE(QFileInfo::exists(m_path + ".bad"));
        // The bytes can be compared only where the target is a real file. For the link it is
        // enough that it is still a link and was not replaced.
        if (target == m_path.toStdString())
            EXPECT_EQ(kSetup, ReadFile(m_path));
        else
            EXPECT_TRUE(QFileInfo(m_path).isSymLink());
    }
    // The next run reads it.
    QFile::remove(m_path);
    // A new manager stands for the next run. The refusal belongs to the manager that failed to
    // read, so this one loads the file, has no message to give and saves.
    WriteFile(m_path, kSetup);
    CClientConfigManager next;
    ASSERT_TRUE(next.LoadConfigXml(m_path));
    EXPECT_TRUE(next.GetLeftAsItIsText().isEmpty());
    EXPECT_TRUE(next.SaveConfigXml(CClientConfigManager::kKeyLanguage, "2", false));
}

// Each save asks the one place first: a folder at the file's name, there at
// the load or put there after it, is neither moved aside nor written over,
// and the save fails saying so.
TEST_F(ClientConfigTest, AFolderAtTheFilesNameIsNeverMovedOrSavedOver)
{
    const std::string refusal = "\"Setup.xml\" in the program folder is not the folder or file the program keeps "
                                "there, and nothing is read or changed through it";
    // "loaded" has three meanings: a null pointer puts the folder there before the load, an empty
    // text means no file at the load, and any other text is written as the file.
    const struct {
        const char *what;
        const char *loaded; // what the load found; null: the folder
    } cases[] = {{"a folder at the load", nullptr}, {"a folder after a load of none", ""},
                 {"a folder after a load of a damaged file", "<ClientConfig>broken"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous round left. Both calls are needed, since QFile::remove does not
        // delete a folder.
        QDir(m_path).removeRecursively();
        QFile::remove(m_path);
        if (c.loaded == nullptr)
            ASSERT_TRUE(QDir().mkpath(m_path + "/mine"));
        else if (*c.loaded != '\0')
            WriteFile(m_path, c.loaded);
        CClientConfigManager config;
        EXPECT_FALSE(config.LoadConfigXml(m_path));
        // The message is set at the load only if the load itself met the folder. After a missing
        // or a damaged file it is empty, and the refusal comes first with the save.
        EXPECT_EQ(c.loaded == nullptr ? refusal + "." : std::string(), config.GetLeftAsItIsText().toStdString());
        // Swaps the file for a folder between load and save, so a save that relied on what the
        // load had found would move the folder aside or write over it.
        if (c.loaded != nullptr) {
            QFile::remove(m_path);
            ASSERT_TRUE(QDir().mkpath(m_path + "/mine"));
        }
        m_capture->Clear();
        EXPECT_FALSE(config.SaveConfigXml(CClientConfigManager::kKeyLanguage, "2", false));
        // The inner folder shows that the outer one was neither emptied nor replaced by a new one
        // of the same name.
        EXPECT_TRUE(QFileInfo(m_path + "/mine").isDir());
        EXPECT_FALSE(QFileInfo::exists(m_path + ".bad"));
        ASSERT_EQ(1, ErrorLines());
        EXPECT_EQ("Failed to write the client configuration [" + m_path.toStdString() + "]: " + refusal + ".",
                  m_capture->Events()[0].message);
    }
}

TEST_F(ClientConfigTest, ASaveRefusedByTheTestHookWritesNothing)
{
    WriteFile(m_path, kSetup);
    ASSERT_TRUE(m_config.LoadConfigXml(m_path));
    std::vector<std::pair<int, QString>> asked;
    // The hook is static and so not tied to m_config. It refers to the local "asked", so it must
    // be taken out before this test ends. Returning false refuses the save.
    CClientConfigManager::SetSaveHookForTest([&](int key, const QString &value) {
        asked.emplace_back(key, value);
        return false;
    });
    EXPECT_FALSE(m_config.SaveConfigXml(0, "2", false));
    CClientConfigManager::SetSaveHookForTest(nullptr);
    // One request, with the key and the new value as given. The file and the value in memory must
    // both stay at 19, so a refused save leaves no difference between them.
    EXPECT_EQ((std::vector<std::pair<int, QString>>{{0, "2"}}), asked);
    EXPECT_EQ(kSetup, ReadFile(m_path));
    EXPECT_EQ(19, m_config.GetClientLanguage());
    EXPECT_EQ(1, ErrorLines());
    // The same save succeeds once the hook is gone, so the refusal came from the hook and left
    // nothing behind in the manager.
    EXPECT_TRUE(m_config.SaveConfigXml(0, "2", false));
    EXPECT_EQ(2, m_config.GetClientLanguage());
}

// An XML parser turns a literal tab or line break in an attribute into a space, and a literal
// "\r\n" in text into "\n". The round trip therefore holds only if the writer puts such characters
// as references. Spaces at the ends and an empty value must survive too.
TEST(SetupXmlFormatTest, TextsThatNeedEscapingComeBackUnchanged)
{
    SetupXmlDocument doc;
    doc.bHasVersion = true;
    doc.strVersion = "2.6\t\"x\"\n";
    doc.items = {{"Language", " <a> & 'b'\r\nc "}, {"Item12", ""}};
    const QByteArray text = FormatSetupXml(doc);
    ASSERT_FALSE(text.isEmpty());
    SetupXmlDocument back;
    QString error;
    ASSERT_TRUE(ParseSetupXml(text.constData(), text.size(), back, error)) << error.toStdString();
    EXPECT_EQ(doc.strVersion, back.strVersion);
    EXPECT_EQ(doc.items, back.items);
    // An XML name can't begin with a digit. The formatter reports this by returning no bytes at
    // all, so an empty result means failure and not an empty document.
    doc.items.push_back({"1bad", "x"});
    EXPECT_TRUE(FormatSetupXml(doc).isEmpty());
}

TEST(CustomConfigTest, NullUnlessSetAndTheUpgradeServerUsedByDefault)
{
    CCustomConfigMgr custom;
    EXPECT_TRUE(custom.GetCustomValue(8).isNull());
    custom.SetCustomValue(8, 12);
    EXPECT_EQ(12, custom.GetCustomValue(8).toInt());
    // Storing a null value looks the same to a reader as never having set one, so this is how an
    // option is put back.
    custom.SetCustomValue(8, QVariant());
    EXPECT_TRUE(custom.GetCustomValue(8).isNull());
    EXPECT_TRUE(CDebuggingOptionMgrManager::IsEnableUpgradeServer());
    EXPECT_FALSE(CDebuggingOptionMgrManager::IsDisableSystemStatusMonitor());
}

TEST(InformationMgrTest, LowerRightNoticesAreRecordedShownAndKeptAsEvents)
{
    CallRecorder::Clear();
    // Records and events are static and outlive a test, so they are cleared here for the exact
    // comparisons below to hold whatever ran before.
    CInformationMgr::ClearShownNotices();
    CInformationMgr::ShowInformationAtScreenRightBottom("Saving succeeded.", nullptr, false, false, false);
    CInformationMgr::ShowInfoAtRightBottomANDAddEvent("Database reset.", nullptr);
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              (std::vector<std::string>{
                  "ViewBroker CInformationMgr::ShowInformationAtScreenRightBottom(\"Saving succeeded.\", false, false, false)",
                  "ViewBroker CInformationMgr::ShowInfoAtRightBottomANDAddEvent(\"Database reset.\")"}));
    // Both calls show a notice, but just the second one, which adds an event, leaves its text in
    // the event list.
    EXPECT_EQ(CInformationMgr::GetEvents(), std::vector<QString>{"Database reset."});
    // At the lower right, the second over the first.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Keyed by text because topLevelWidgets promises no order. The labels are closed as they are
    // collected so that later tests don't count them.
    QMap<QString, QRect> shown;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *label = qobject_cast<QLabel *>(w);
        if (!label || !label->isVisible() || label->objectName() != "ViewBrokerNotice")
            continue;
        shown.insert(label->text(), label->geometry());
        label->close();
    }
    ASSERT_EQ(2, shown.size());
    EXPECT_EQ(area.bottomRight(), shown["Saving succeeded."].bottomRight());
    EXPECT_EQ(area.right(), shown["Database reset."].right());
    // Screen coordinates grow downwards, so "less" means higher up: if the first notice spanned y
    // 740 to 779, the second would have to end at 739 or above.
    EXPECT_LT(shown["Database reset."].bottom(), shown["Saving succeeded."].top());
}

TEST(InformationMgrTest, NoticesFromAnyThreadAreRecordedAtOnceAndShownOnTheGuiThread)
{
    CallRecorder::Clear();
    CInformationMgr::ClearShownNotices();
    QWidget parent;
    std::thread::id worker;
    // The GUI thread takes no event while the other thread asks: the calls
    // must return without it.
    std::thread other([&] {
        // Written in the thread and read after join, which orders the two, so no lock is needed.
        worker = std::this_thread::get_id();
        CInformationMgr::ShowEventInformation("Gate set time success.");
        CInformationMgr::ShowInformationAtScreenRightBottom("Saved.", &parent, false, false, false);
    });
    // This blocks the GUI thread. A notice call that waited for that thread to show its label
    // would never return, and the test would hang here.
    other.join();
    CInformationMgr::ShowLastErrorInfo("Device offline.", "Gate", "modify group failed!", &parent);

    const std::vector<CInformationMgr::Record> records = CInformationMgr::GetRecords();
    // The join above fixes the order: the worker's two records come first, then the one made on
    // this thread.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].strKind, "ShowEventInformation");
    EXPECT_EQ(records[0].strText, "Gate set time success.");
    EXPECT_EQ(records[0].pParent, nullptr);
    EXPECT_EQ(records[0].thread, worker);
    EXPECT_EQ(records[1].strKind, "ShowInformationAtScreenRightBottom");
    EXPECT_EQ(records[1].pParent, &parent);
    EXPECT_EQ(records[1].thread, worker);
    EXPECT_EQ(records[2].strKind, "ShowLastErrorInfo");
    // The record keeps the third argument, the error text, while the label shown below joins all
    // three.
    EXPECT_EQ(records[2].strText, "modify group failed!");
    EXPECT_EQ(records[2].thread, std::this_thread::get_id());
    EXPECT_EQ(CInformationMgr::GetEvents(), std::vector<QString>{"Gate set time success."});
    EXPECT_EQ(CallRecorder::Texts("ViewBroker").front(),
              "ViewBroker CInformationMgr::ShowEventInformation(\"Gate set time success.\")");

    auto shownTexts = [] {
        QStringList texts;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *label = qobject_cast<QLabel *>(w);
            if (label && label->isVisible() && label->objectName() == "ViewBrokerNotice")
                texts << label->text();
        }
        return texts;
    };
    // The GUI thread's own notice is up at once, with the item's name and
    // the error text; the others come with the event loop.
    const QString failure = "Gate: modify group failed!\nDevice offline.";
    // The worker's two notices are still waiting for the event loop at this point, so exactly one
    // label is visible.
    EXPECT_EQ(shownTexts(), QStringList{failure});
    QApplication::processEvents();
    QStringList shown = shownTexts();
    // Sorted because the order of the widgets is not defined. "Gate set" comes before "Gate:"
    // since a space sorts before a colon.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Gate set time success.", failure, "Saved."}));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "ViewBrokerNotice")
            w->close();
}

// Every way a failure is told in a notice leaves a Warn line with the text
// told, from the GUI thread or another: the toolkit's notice, the UI data
// controller's two, and its failure with an error text; the notice is
// recorded as the call it is, and shown. A notice of no failure logs none.
TEST(InformationMgrTest, EveryFailureNoticeIsLoggedWithTheTextTold)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    QWidget parent;
    // The toolkit's recorded call includes the parent's object name, so the first case expects
    // "Owner" in its text.
    parent.setObjectName("Owner");
    // "recorded" and "told" differ on purpose: the recorder keeps the call with its arguments,
    // while the log line and the label carry the text the user sees, which for ShowLastErrorInfo
    // is put together from three arguments.
    const struct
    {
        const char *recorded; // the call recorder's text
        std::string told;
        std::function<void()> tell;
    } cases[] = {
        {"Widgetry CInformationDlg::ShowInformationAtScreenRightBottom(\"Broadcast failed.\", \"Owner\", false, false, "
         "false)",
         "Broadcast failed.",
         [&] { Widgetry::CInformationDlg::ShowFailureAtScreenRightBottom("Broadcast failed.", &parent); }},
        {"ViewBroker CInformationMgr::ShowInformationAtScreenRightBottom(\"Space is not enough.\", false, false, "
         "false)",
         "Space is not enough.",
         [&] { CInformationMgr::ShowFailureAtScreenRightBottom("Space is not enough.", &parent); }},
        {"ViewBroker CInformationMgr::ShowInfoAtRightBottomANDAddEvent(\"Switch Language failed!\")",
         "Switch Language failed!", [] { CInformationMgr::ShowFailureAndAddEvent("Switch Language failed!", nullptr); }},
        {"ViewBroker CInformationMgr::ShowLastErrorInfo(\"Device offline.\", \"Gate\", \"modify group failed!\")",
         "Gate: modify group failed!\nDevice offline.",
         [&] { CInformationMgr::ShowLastErrorInfo("Device offline.", "Gate", "modify group failed!", &parent); }},
        {"ViewBroker CInformationMgr::ShowInfoAtRightBottomANDAddEvent(\"Import failed.\")", "Import failed.",
         [] { std::thread([] { CInformationMgr::ShowFailureAndAddEvent("Import failed.", nullptr); }).join(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        CallRecorder::Clear();
        CInformationMgr::ClearShownNotices();
        capture->Clear();
        c.tell();
        // The last case tells its failure from another thread, so its label appears only when the
        // events are processed.
        QApplication::processEvents();
        // The first letter selects the module to ask: "Widgetry ..." starts with W, the others
        // with V. The whole list must be that one call, so a failure helper may not record itself
        // in addition.
        EXPECT_EQ(CallRecorder::Texts(c.recorded[0] == 'W' ? "Widgetry" : "ViewBroker"),
                  std::vector<std::string>{c.recorded});
        EXPECT_EQ(talvix::test::ToldFailures(*capture), std::vector<std::string>{c.told});
        // Any visible label counts, whatever its object name, so a notice shown twice would fail
        // the comparison. Closing each one gives the next case an empty screen.
        QStringList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *label = qobject_cast<QLabel *>(w); label != nullptr && label->isVisible()) {
                shown << label->text();
                label->close();
            }
        EXPECT_EQ(shown, QStringList{QString::fromStdString(c.told)});
    }
    // The counterpart: the plain calls for good news must leave no failure line in the log.
    capture->Clear();
    CInformationMgr::ShowInformationAtScreenRightBottom("Saving succeeded.", nullptr, false, false, false);
    CInformationMgr::ShowInfoAtRightBottomANDAddEvent("Database reset.", nullptr);
    EXPECT_TRUE(talvix::test::ToldFailures(*capture).empty());
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QLabel *>(w) != nullptr)
            w->close();
    capture->Detach();
}

TEST(PublicClientControllerLifeTest, ManagersAreForgottenAtUnitManagerAndParentDeletionForgetsTheInstance)
{
    CallRecorder::Clear();
    // On the heap, because deleting it is itself a step of the test: it has to take the controller
    // and the status monitor with it.
    auto *parent = new QObject;
    CPublicClientController *controller = CPublicClientController::CreateInstance(parent);
    ASSERT_EQ(parent, controller->parent());
    talvix::fakes::FakeDeviceManager devices;
    devices.AddDevice(devices.MakeDevice("g-1", "Gate", 1));
    devices.Flush();
    // The controller follows the settings: a system manager without any.
    struct NoSettings : talvix::ISystemManager
    {
        talvix::ISystemConfig *GetSystemConfig() override { return nullptr; }
        talvix::IToolbarConfig *GetToolbarConfig() override { return nullptr; }
    } systemManager;
    talvix::ISystemManager *sm = &systemManager;
    controller->InitController(sm, nullptr);
    // InitController supplies the system manager alone. The device manager and its model appear
    // with InitManager.
    EXPECT_EQ(controller->GetDeviceMgrModel(), nullptr);
    EXPECT_EQ(nullptr, controller->GetZoduDeviceManager());
    controller->InitManager(&devices, nullptr, nullptr);
    EXPECT_EQ(&devices, controller->GetZoduDeviceManager());
    EXPECT_GE(devices.Observers().Count(), 1u); // the controller follows the device manager too
    ASSERT_NE(controller->GetDeviceMgrModel(), nullptr);
    EXPECT_EQ(controller->GetDeviceMgrModel()->rowCount(), 1);
    EXPECT_EQ(controller->GetEncodeGroupMgrModel(), nullptr); // no group manager
    EXPECT_EQ(controller->GetICameraByID(1), nullptr);
    talvix::IBaseAbstractDevice *gate = controller->GetIDeviceByGUID("g-1");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetDeviceName(), "Gate");
    EXPECT_EQ(controller->GetIDeviceByGUID("g-2"), nullptr);
    // The successful lookup leaves one device handle out, held until UnitManager; the failed
    // lookup of "g-2" adds none.
    EXPECT_EQ(devices.OutstandingDeviceHandles(), 1);

    // A QPointer becomes null when its object is destroyed, so the model's deletion can be checked
    // later without touching freed memory.
    QPointer<CIDeviceManagerModel> model = controller->GetDeviceMgrModel();
    // Told first, while the device manager and its model are still there.
    int modelRowsWhenTold = -1;
    // The start value -1 would mean that the signal never came, and -2 that the device manager was
    // already gone when it did. The expected 1 is the row of the one device, read while the model
    // still existed.
    QObject::connect(controller, &CPublicClientController::SignalAboutToUnintPlugin, [&] {
        modelRowsWhenTold = controller->GetZoduDeviceManager() != nullptr ? model->rowCount() : -2;
    });
    controller->UnitManager();
    EXPECT_EQ(modelRowsWhenTold, 1);
    EXPECT_TRUE(model.isNull());
    EXPECT_EQ(controller->GetDeviceMgrModel(), nullptr);
    EXPECT_EQ(controller->GetIDeviceByGUID("g-1"), nullptr);
    // Every handle is given back here, so the pointer "gate" obtained above must not be used from
    // this point on.
    EXPECT_EQ(devices.OutstandingDeviceHandles(), 0);
    EXPECT_EQ(devices.Observers().Count(), 0u);
    EXPECT_EQ(nullptr, controller->GetZoduDeviceManager());
    EXPECT_EQ(nullptr, controller->GetGroupManagerForTest());
    // Teardown has two stages that mirror the setup: UnitManager drops the managers but keeps the
    // system manager, which UninitController then lets go.
    EXPECT_EQ(sm, controller->GetSystemManagerForTest());
    controller->UninitController();
    EXPECT_EQ(nullptr, controller->GetSystemManagerForTest());
    // Pointer arguments are recorded as "set" or "null". The camera lookup appears in the list,
    // while the device lookups and the plain getters used above do not.
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              (std::vector<std::string>{"ViewBroker CPublicClientController::InitController(set, null)",
                                        "ViewBroker CPublicClientController::InitManager(set, null, null)",
                                        "ViewBroker CPublicClientController::GetICameraByID(1)",
                                        "ViewBroker CPublicClientController::UnitManager()",
                                        "ViewBroker CPublicClientController::UninitController()"}));
    EXPECT_FALSE(controller->GetErrorInfoByCode(1, 7).isEmpty());

    CSystemStatusMonitor::CreateInstance(parent);
    // A second CreateInstance returns the existing monitor, even without a parent, so the first
    // caller's parent stays its owner.
    EXPECT_EQ(CSystemStatusMonitor::Instance(), CSystemStatusMonitor::CreateInstance());
    // Deleting a QObject deletes its children. Both Instance() calls must then give null rather
    // than a pointer to a destroyed object.
    delete parent;
    EXPECT_EQ(nullptr, CPublicClientController::Instance());
    EXPECT_EQ(nullptr, CSystemStatusMonitor::Instance());
}
