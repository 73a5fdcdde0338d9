// The configuration upgrade on program folders of the test's own: first
// start, maintain copies, newer shipped defaults, the cloud application
// items, the data-encryption set-up, and failures at each copy, save and
// replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "CloudValuesFile.h"
#include "ConfigUpgradeManager.h"
#include "EventBound.h"
#include "WithoutFileRights.h"
#include "TestPluginHub.h"
#include "schemashift/DataEncryptionMgr.h"
#include "viewbroker/ClientConfigManager.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DataEncryptionConfigMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Untaken.h"
#include "widgetry/GenericDS.h"
#include "widgetry/TargetPath.h"
#include "zezoz/EncryptAES.h"
#include "zezoz/LogCapture.h"

using Talvix::CConfigUpgradeManager;
using Talvix::test::AppTest;
using Zezoz::Encrypt::AESParams;
using SchemaShift::CDataEncryptionMgr;
using Items = std::map<std::string, std::string>;
namespace fs = std::filesystem;

namespace {

const char kCopyFailed[] = "Failed to copy benchmark xml, benchmark xml is not existed.";
const char kReplaceFailed[] = "Failed to replace xml, unable to copy xml.";
const char kMaintainNotTaken[] = "The configuration file maintain/Setup.xml of an import could not be taken over: it "
                                 "stays in the program folder and is tried again at the next start.";
const AESParams kDefault{std::string(64, 'd'), std::string(32, 'd')};
const AESParams kOther{std::string(64, 'e'), std::string(32, 'e')};

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : "<missing>";
}

void WriteFile(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A client configuration: items in the order given by the vector.
std::string SetupXml(const std::string &version, const std::vector<std::pair<std::string, std::string>> &items)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ClientConfig Version=\"" + version + "\">\n";
    for (const auto &item : items)
        text += "  <" + item.first + "><Value>" + item.second + "</Value></" + item.first + ">\n";
    return text + "</ClientConfig>\n";
}

Items ReadItems(const std::string &path, std::string *version = nullptr)
{
    Widgetry::CGenericDS ds;
    Items items;
    if (!ds.LoadXML(QString::fromStdString(path)))
        return {{"<unreadable>", path}};
    QString v;
    ds.GetRoot()->GetAttribute("Version", v);
    if (version)
        *version = v.toStdString();
    for (int i = 0; i < ds.GetRoot()->GetChildrenCount(); ++i) {
        QString value;
        ds.GetRoot()->GetChild(i)->GetChildByName("Value")->GetValue(value);
        items[ds.GetRoot()->GetChild(i)->GetName().toStdString()] = value.toStdString();
    }
    return items;
}

std::string Seal(const AESParams &params, const std::string &plain)
{
    const AESParams previous = Zezoz::Encrypt::SetAESParams(params);
    std::string sealed;
    EXPECT_TRUE(Zezoz::Encrypt::Base64AndAESEncode(plain, sealed));
    Zezoz::Encrypt::SetAESParams(previous);
    return sealed;
}

std::string Open(const AESParams &params, const std::string &sealed)
{
    const AESParams previous = Zezoz::Encrypt::SetAESParams(params);
    std::string plain;
    if (!Zezoz::Encrypt::AESBase64Decode(sealed, plain))
        plain = "<does not open>";
    Zezoz::Encrypt::SetAESParams(previous);
    return plain;
}

mode_t Mode(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class ConfigUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.path().toStdString() + "/";
        fs::create_directories(m_dir + "maintain");
        fs::create_directories(m_dir + "WidgetLayout");
        fs::copy_file(TALVIX_DESETUP_BENCHMARK, m_dir + "maintain/DESetup.xml.benchmark");
        fs::copy_file(TALVIX_RESOURCES_DIR "/SkyvaneOpenSDKApp.conf", m_dir + "SkyvaneOpenSDKApp.conf");
        Widgetry::SetTargetPathForTest(m_tmp.path());
        m_saved = Zezoz::Encrypt::SetAESParams(AESParams());
        CDataEncryptionMgr::SetDefaultAESParams(kDefault);
        TableStore::CSQRuda3Conn::SetStaticKey(std::string());
        m_capture = Zezoz::CCaptureAppender::Attach();
    }
    void TearDown() override
    {
        m_capture->Detach();
        // A new manager for each test, as a start makes one.
        Widgetry::CUiSingleton<CConfigUpgradeManager>::DestroyInstanceForTest();
        CDataEncryptionMgr::UnInit();
        CDataEncryptionMgr::SetDefaultAESParams(AESParams());
        TableStore::CSQRuda3Conn::SetStaticKey(std::string());
        Zezoz::Encrypt::SetAESParams(m_saved);
        Widgetry::SetTargetPathForTest(QString());
    }

    // A working "DESetup.xml" (or another set-up file) with fresh values.
    AESParams MakeDESetup(const std::string &name = "DESetup.xml", std::string *secret = nullptr)
    {
        ViewBroker::CDataEncryptionConfigMgr config;
        EXPECT_TRUE(config.RegenerateConfig(m_dir + name));
        EXPECT_TRUE(config.LoadConfig(m_dir + name));
        if (secret)
            *secret = config.GetDBSecret();
        return config.GetAESParams();
    }

    bool Upgrade(QString *error = nullptr)
    {
        QString text;
        const bool ok = CConfigUpgradeManager::Instance()->UpgradeConfigFiles(text);
        if (error)
            *error = text;
        return ok;
    }

    // What the configuration step in a child process (talvix_config_child)
    // did on this folder.
    struct Child
    {
        bool ok = false;
        std::string error, key;
        QStringList notices;
        bool inited = false;
    };

    // Runs the step in a child whose disk fails as fail says (the kill
    // shim's lines "<operation>[#N] <errno> <path>") and changes as hook
    // says, paths given relative to the folder.
    Child RunChild(const std::string &fail, const std::string &hook = std::string())
    {
        const auto absolute = [this](const std::string &lines) {
            QString out = QString::fromStdString(lines);
            out.replace(QStringLiteral("@/"), QString::fromStdString(m_dir));
            return out;
        };
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", TALVIX_KILL_SHIM);
        env.insert("KILLSHIM_UNDER", QString::fromStdString(m_dir));
        env.insert("KILLSHIM_FAIL", absolute(fail));
        env.insert("KILLSHIM_HOOK", absolute(hook));
        // In a sanitizer build the shim comes before the sanitizer's runtime.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(TALVIX_CONFIG_CHILD), {m_tmp.path()});
        Child result;
        if (!child.waitForFinished(talvix::test::kProcessBoundMs)) {
            child.kill();
            child.waitForFinished();
            ADD_FAILURE() << "the child did not end";
            return result;
        }
        EXPECT_EQ(0, child.exitCode()) << child.readAllStandardError().toStdString();
        for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
            const QString value = line.section(' ', 1);
            if (line.startsWith("result "))
                result.ok = value == "1";
            else if (line.startsWith("error "))
                result.error = value.toStdString();
            else if (line.startsWith("notice "))
                result.notices << value;
            else if (line.startsWith("key "))
                result.key = value.toStdString();
            else if (line.startsWith("inited "))
                result.inited = value == "1";
        }
        return result;
    }

    // The key as the child prints it.
    static std::string KeyPrint(const std::string &secret)
    {
        return secret.empty() ? std::string()
                              : QCryptographicHash::hash(QByteArray::fromStdString(secret), QCryptographicHash::Sha256)
                                    .toHex()
                                    .toStdString();
    }

    std::vector<std::string> Errors() const
    {
        std::vector<std::string> lines;
        for (const auto &e : m_capture->Events())
            if (e.level == "ERROR")
                lines.push_back(e.message);
        return lines;
    }

    QTemporaryDir m_tmp;
    std::string m_dir;
    AESParams m_saved;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

const std::vector<std::pair<std::string, std::string>> kWorkingItems = {
    {"Language", "1"},  {"Item1", "w1"},        {"Item2", "w2"},    {"Item3", "w3"},
    {"Item4", "w4"},    {"MiniDumpWithHeap", "0"}, {"VersionType", "1"}, {"Skin", "WorkSkin"},
    {"LayoutPlugin", "WorkLayout"}, {"Item9", "w9"}, {"Item20", "w20"}, {"OnlyWorking", "ow"}};

} // namespace

TEST_F(ConfigUpgradeTest, AFirstStartMakesBothFilesFromTheShippedDefaultsAndFillsTheCloudItems)
{
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "maintain/Setup.xml.benchmark");
    QString error = "stale";
    ASSERT_TRUE(Upgrade(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(0600u, Mode(m_dir + "Setup.xml"));
    EXPECT_EQ(0600u, Mode(m_dir + "DESetup.xml"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml")) << "no version merge";

    ViewBroker::CDataEncryptionConfigMgr config;
    ASSERT_TRUE(config.LoadConfig(m_dir + "DESetup.xml"));
    EXPECT_EQ(config.GetDBSecret(), TableStore::CSQRuda3Conn::GetStaticKey());
    EXPECT_FALSE(CDataEncryptionMgr::GetInitArgs().bConfigExisted);
    EXPECT_EQ(config.GetAESParams(), Zezoz::Encrypt::GetAESParams());

    const Items shipped = ReadItems(m_dir + "maintain/Setup.xml.benchmark");
    const Items items = ReadItems(m_dir + "Setup.xml");
    ASSERT_EQ(shipped.size(), items.size());
    std::set<std::string> cloud;
    for (int n : {51, 52, 53, 54, 55, 56, 59, 60, 61, 62, 63, 64}) {
        const std::string name = "Item" + std::to_string(n);
        cloud.insert(name);
        EXPECT_EQ("", shipped.at(name)) << "the shipped cloud items are empty";
        EXPECT_EQ(0u, Open(config.GetAESParams(), items.at(name)).find("talvix-standin-")) << name;
    }

    for (const auto &item : shipped) {
        if (!cloud.count(item.first)) {
            EXPECT_EQ(item.second, items.at(item.first)) << item.first;
        }
    }

    // A second start changes neither file.
    const std::string setup = ReadFile(m_dir + "Setup.xml");
    const std::string desetup = ReadFile(m_dir + "DESetup.xml");
    CDataEncryptionMgr::UnInit();
    ASSERT_TRUE(Upgrade());
    EXPECT_EQ(setup, ReadFile(m_dir + "Setup.xml"));
    EXPECT_EQ(desetup, ReadFile(m_dir + "DESetup.xml"));
    EXPECT_TRUE(CDataEncryptionMgr::GetInitArgs().bConfigExisted);
}

TEST(CloudValuesFileTest, ReadsNumberedCloudItemsOnlyAndRefusesAnOversizedFile)
{
    using ViewBroker::CClientConfigManager;
    std::map<QString, std::string> values;
    ASSERT_TRUE(Talvix::ParseCloudValues("# 51=a comment\n51=appkey\r\n52=with=equals\n 53 =spaced\n57=not cloud\n"
                                         "x=no number\n=no item\nno equals\n64=\n",
                                         values));
    const std::map<QString, std::string> expected = {{CClientConfigManager::GetKeyName(51), "appkey"},
                                                     {CClientConfigManager::GetKeyName(52), "with=equals"},
                                                     {CClientConfigManager::GetKeyName(53), "spaced"},
                                                     {CClientConfigManager::GetKeyName(64), ""}};
    EXPECT_EQ(expected, values);

    values.clear();
    EXPECT_FALSE(Talvix::ParseCloudValues(QByteArray(int(Talvix::kMaxCloudValuesBytes) + 1, '#'), values));
    EXPECT_TRUE(Talvix::ParseCloudValues(QByteArray(int(Talvix::kMaxCloudValuesBytes) - 5, '#') + "\n51=x", values));
    EXPECT_EQ(1u, values.size()) << "a file at the bound is read";
}

TEST_F(ConfigUpgradeTest, TheShippedDefaultHoldsAVersionAndEveryItemOfTheKeyList)
{
    std::string version;
    const Items items = ReadItems(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", &version);
    EXPECT_EQ("2.7.0.1", version);
    EXPECT_EQ(128u, items.size());
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(1u, items.count(ViewBroker::CClientConfigManager::GetKeyName(n).toStdString())) << n;
}

// An import's copy of a newer version is not merged, and the operator hears
// so with both versions, on the screen and in a Warn line: the import's
// values are dropped.
TEST_F(ConfigUpgradeTest, ANewerMaintainCopyIsDeletedAndNothingIsMerged)
{
    MakeDESetup();
    WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
    WriteFile(m_dir + "maintain/Setup.xml", SetupXml("2.8", {{"Item9", "m9"}}));
    WriteFile(m_dir + "maintain/Setup.xml.benchmark", SetupXml("3.0", {{"Item9", "b9"}}));
    const std::string before = ReadFile(m_dir + "Setup.xml");
    EXPECT_TRUE(Upgrade());
    EXPECT_EQ(before, ReadFile(m_dir + "Setup.xml")) << "no merge and no benchmark comparison";
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
    EXPECT_TRUE(CDataEncryptionMgr::GetInitArgs().bMaintainSetupPresent);
    const std::string told = "The configuration values of the import were not taken over: its \"Setup.xml\" is of "
                             "version \"2.8\", newer than this program's (version \"2.7.0.1\"), and a newer "
                             "configuration is never merged. The configuration in use is kept.";
    EXPECT_EQ(QStringList{QString::fromStdString(told)}, CConfigUpgradeManager::Instance()->GetNotices());
    std::vector<std::string> warned;
    for (const auto &e : m_capture->Events())
        if (e.level == "WARN")
            warned.push_back(e.message);
    EXPECT_EQ(std::vector<std::string>{told}, warned);
}

TEST_F(ConfigUpgradeTest, AMaintainCopyOfTheSameOrALowerVersionGivesAllButTheKeptItems)
{
    const AESParams current = MakeDESetup();
    const AESParams maintainParams = MakeDESetup("maintain-params.xml");
    const struct {
        const char *version;
        const char *maintainDESetup; // none, other parameters, or the current ones
    } cases[] = {{"2.7.0.1", "none"}, {"2.6", "none"}, {"2.7.0.1", "other"}, {"2.7.0.1", "current"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.maintainDESetup);
        // Each case a start of its own, which logs what it meets.
        Widgetry::CUiSingleton<CConfigUpgradeManager>::DestroyInstanceForTest();
        const std::string mode = c.maintainDESetup;
        fs::remove(m_dir + "maintain/DESetup.xml");
        if (mode == "other")
            fs::copy_file(m_dir + "maintain-params.xml", m_dir + "maintain/DESetup.xml");
        if (mode == "current")
            fs::copy_file(m_dir + "DESetup.xml", m_dir + "maintain/DESetup.xml");
        const AESParams from = mode == "none" ? kDefault : mode == "other" ? maintainParams : current;

        auto working = kWorkingItems;
        working.push_back({"Item51", Seal(current, "working-51")});
        working.push_back({"Item52", Seal(current, "working-52")});
        WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", working));
        const std::string sealed51 = Seal(from, "maintain-51");
        const std::string sealed52 = Seal(kOther, "secret-52");
        WriteFile(m_dir + "maintain/Setup.xml",
                  SetupXml(c.version, {{"Language", "9"}, {"Item1", "m1"}, {"Item2", "m2"}, {"Item3", "m3"},
                                    {"Item4", "m4"}, {"MiniDumpWithHeap", "1"}, {"VersionType", "0"},
                                    {"Skin", "MaintainSkin"}, {"LayoutPlugin", "MaintainLayout"},
                                    {"Item9", "m9 &amp; more"}, {"Item20", ""}, {"OnlyMaintain", "om"},
                                    {"Item51", sealed51}, {"Item52", sealed52}}));
        m_capture->Clear();
        EXPECT_TRUE(Upgrade());
        const Items items = ReadItems(m_dir + "Setup.xml");
        const Items expected = {{"Language", "1"}, {"Item1", "w1"}, {"Item2", "w2"}, {"Item3", "w3"},
                                {"Item4", "m4"}, {"MiniDumpWithHeap", "1"}, {"VersionType", "1"},
                                {"Skin", "WorkSkin"}, {"LayoutPlugin", "WorkLayout"}, {"Item9", "m9 & more"},
                                {"Item20", ""}, {"OnlyWorking", "ow"}, {"Item51", items.at("Item51")},
                                {"Item52", mode == "current" ? sealed52 : working.back().second}};
        EXPECT_EQ(expected, items);
        EXPECT_EQ("maintain-51", Open(current, items.at("Item51")));
        EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
        if (mode == "current") {
            EXPECT_EQ(sealed51, items.at("Item51")) << "same parameters: copied unchanged";
        } else {
            // The value that does not open is not taken; the line names the item only.
            const auto errors = Errors();
            ASSERT_EQ(1u, errors.size());
            EXPECT_NE(std::string::npos, errors[0].find("[Item52]"));
            EXPECT_EQ(std::string::npos, errors[0].find("secret"));
        }
        EXPECT_EQ(current, Zezoz::Encrypt::GetAESParams()) << "the current parameters are in force afterwards";
    }
}

TEST_F(ConfigUpgradeTest, ABenchmarkThatIsNotNewerLeavesSetupByteIdentical)
{
    MakeDESetup();
    for (const char *benchmark : {"2.7.0.1", "2.7", "2.6.9", ""}) {
        SCOPED_TRACE(benchmark);
        WriteFile(m_dir + "Setup.xml", "<ClientConfig Version=\"2.7.0.1\"><Item9><Value>kept</Value></Item9>"
                                       "<!-- a comment the store would drop --></ClientConfig>");
        WriteFile(m_dir + "maintain/Setup.xml.benchmark", SetupXml(benchmark, {{"Item9", "b9"}}));
        const std::string before = ReadFile(m_dir + "Setup.xml");
        EXPECT_TRUE(Upgrade());
        EXPECT_EQ(before, ReadFile(m_dir + "Setup.xml"));
        EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
    }
}

TEST_F(ConfigUpgradeTest, ANewerBenchmarkTakesTheOldValuesByVersion)
{
    const AESParams current = MakeDESetup();
    const struct {
        const char *old;
        bool reencrypted; // the cloud values were written under the default parameters
        bool filled;      // empty cloud items receive the built-in values
    } cases[] = {{"2.6.0.0", true, true}, {"", true, true}, {"2.7.0.0", true, false}, {"2.7.0.1", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.old);
        const std::string old51 = c.reencrypted ? Seal(kDefault, "old-51") : Seal(current, "old-51");
        WriteFile(m_dir + "Setup.xml",
                  SetupXml(c.old, {{"Skin", "OldSkin"}, {"Item9", "o9"}, {"Dropped", "gone"}, {"Item51", old51},
                                {"Item52", ""}}));
        WriteFile(m_dir + "maintain/Setup.xml.benchmark",
                  SetupXml("2.8", {{"Skin", "BlackRedSkin"}, {"Item9", ""}, {"NewItem", "new default"},
                                {"Item51", ""}, {"Item52", ""}}));
        QString error = "stale";
        EXPECT_TRUE(Upgrade(&error));
        EXPECT_TRUE(error.isEmpty());
        std::string version;
        const Items items = ReadItems(m_dir + "Setup.xml", &version);
        EXPECT_EQ("2.8", version);
        EXPECT_EQ((std::vector<std::string>{"Item51", "Item52", "Item9", "NewItem", "Skin"}),
                  [&] { std::vector<std::string> k; for (auto &i : items) k.push_back(i.first); return k; }());
        EXPECT_EQ("OldSkin", items.at("Skin")) << "every item is taken, none skipped";
        EXPECT_EQ("o9", items.at("Item9"));
        EXPECT_EQ("new default", items.at("NewItem"));
        EXPECT_EQ("old-51", Open(current, items.at("Item51")));
        if (!c.reencrypted) {
            EXPECT_EQ(old51, items.at("Item51")) << "copied unchanged";
        }
        if (c.filled) {
            EXPECT_EQ("talvix-standin-app-secret", Open(current, items.at("Item52")));
        } else {
            EXPECT_EQ("", items.at("Item52"));
        }
        EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
        EXPECT_EQ(0600u, Mode(m_dir + "Setup.xml"));
    }
}

TEST_F(ConfigUpgradeTest, ALeftoverLayoutAlwaysReplacesTheWorkingOne)
{
    MakeDESetup();
    WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
    WriteFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml", "<Config><Working/></Config>");
    WriteFile(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml", "not even XML");
    EXPECT_TRUE(Upgrade());
    EXPECT_EQ("not even XML", ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml"));
}

// A link where the restore keeps a folder or a copy of its own leads to the
// user's: nothing behind it is read, taken over, written or removed, the
// link stays, and every upgrade says so (what waits is never tried again in
// silence).
TEST_F(ConfigUpgradeTest, NothingBehindALinkIsReadWrittenOrRemovedAndEveryUpgradeTellsIt)
{
    const std::string working = SetupXml("2.7.0.1", kWorkingItems);
    const std::string layout = "<Config><Working/></Config>";
    // In the program folder, to the user's folder or to the file of its name there.
    for (const char *link : {"maintain", "maintain/WidgetLayout", "maintain/Setup.xml", "maintain/DESetup.xml",
                             "maintain/WidgetLayout/CustomWidgetLayout.xml"}) {
        SCOPED_TRACE(link);
        fs::remove_all(m_dir + "maintain");
        fs::remove_all(m_dir + "WidgetLayout");
        fs::create_directories(m_dir + "maintain/WidgetLayout");
        fs::copy_file(TALVIX_DESETUP_BENCHMARK, m_dir + "maintain/DESetup.xml.benchmark");
        MakeDESetup();
        WriteFile(m_dir + "Setup.xml", working);
        WriteFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml", layout);

        // The user's files: each one the program would take over, were it its own.
        QTemporaryDir user;
        ASSERT_TRUE(user.isValid());
        const std::string own = user.path().toStdString() + "/";
        WriteFile(own + "Setup.xml", SetupXml("2.7.0.1", {{"Item9", "the user's"}}));
        WriteFile(own + "Setup.xml.benchmark", SetupXml("9.0.0.0", {{"Item9", "the user's default"}}));
        ViewBroker::CDataEncryptionConfigMgr config;
        ASSERT_TRUE(config.RegenerateConfig(own + "DESetup.xml"));
        WriteFile(own + "CustomWidgetLayout.xml", "<Config><Users/></Config>");
        WriteFile(own + "WidgetLayout/CustomWidgetLayout.xml", "<Config><Users/></Config>");
        const auto mine = Talvix::test::FilesWithBytes(own);
        const fs::path place = m_dir + link;
        const fs::path target = Talvix::test::LinkToUsers(m_dir, link, own);

        const QString refusal = ViewBroker::ProgramPlaceRefusal(link) + ".";
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            QString error;
            EXPECT_FALSE(Upgrade(&error));
            EXPECT_TRUE(error.contains(refusal)) << error.toStdString();
            const QStringList notices = CConfigUpgradeManager::Instance()->GetNotices();
            EXPECT_TRUE(notices.contains(refusal)) << notices.join("\n").toStdString();
            EXPECT_FALSE(CDataEncryptionMgr::GetInitArgs().bMaintainPresent) << "no maintain set-up was read";
            CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
        }

        EXPECT_EQ(mine, Talvix::test::FilesWithBytes(own));
        EXPECT_EQ(working, ReadFile(m_dir + "Setup.xml"));
        ASSERT_TRUE(fs::is_symlink(place));
        EXPECT_EQ(target, fs::read_symlink(place));
        EXPECT_EQ(layout, ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
    }
}

// The working files, their folder and the shipped defaults may be links the
// operator made (a package may lay out shared data so): each is read through
// its link, a save writes the file the link points to (one that points
// nowhere yet makes it there), every link stays a link, and nothing is told.
TEST_F(ConfigUpgradeTest, WorkingFilesAndShippedDefaultsAreUsedThroughTheOperatorsLinks)
{
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const std::string own = user.path().toStdString() + "/";
    const auto link = [&](const std::string &name, const std::string &to) {
        fs::remove_all(m_dir + name);
        fs::create_symlink(own + to, m_dir + name);
    };
    const auto expectLinks = [&](const std::map<std::string, std::string> &links) {
        for (const auto &l : links) {
            SCOPED_TRACE(l.first);
            ASSERT_TRUE(fs::is_symlink(m_dir + l.first)) << "the link stays";
            EXPECT_EQ(own + l.second, fs::read_symlink(m_dir + l.first).string());
        }
    };
    const auto upgradeTellsNothing = [&] {
        QString error = "stale";
        EXPECT_TRUE(Upgrade(&error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(CConfigUpgradeManager::Instance()->GetNotices().isEmpty())
            << CConfigUpgradeManager::Instance()->GetNotices().join("\n").toStdString();
        EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    };
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", own + "Setup.xml.benchmark");
    fs::copy_file(TALVIX_DESETUP_BENCHMARK, own + "DESetup.xml.benchmark");
    const auto defaults = Talvix::test::FilesWithBytes(own);
    link("maintain/Setup.xml.benchmark", "Setup.xml.benchmark");
    link("maintain/DESetup.xml.benchmark", "DESetup.xml.benchmark");

    {
        SCOPED_TRACE("a first start from linked defaults");
        upgradeTellsNothing();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_dir + "Setup.xml")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_dir + "DESetup.xml")));
        EXPECT_EQ("2.7.0.1", [&] { std::string v; ReadItems(m_dir + "Setup.xml", &v); return v; }());
        EXPECT_EQ(defaults, Talvix::test::FilesWithBytes(own)) << "the defaults are only read";
        expectLinks({{"maintain/Setup.xml.benchmark", "Setup.xml.benchmark"},
                     {"maintain/DESetup.xml.benchmark", "DESetup.xml.benchmark"}});
    }
    {
        SCOPED_TRACE("a first start whose working files are links to nowhere yet");
        link("Setup.xml", "Setup.xml");
        link("DESetup.xml", "DESetup.xml");
        upgradeTellsNothing();
        EXPECT_EQ(0600u, Mode(own + "Setup.xml"));
        EXPECT_EQ(0600u, Mode(own + "DESetup.xml"));
        ViewBroker::CDataEncryptionConfigMgr config;
        EXPECT_TRUE(config.LoadConfig(own + "DESetup.xml")) << "fresh values where the link points";
        expectLinks({{"Setup.xml", "Setup.xml"}, {"DESetup.xml", "DESetup.xml"}});
    }
    {
        SCOPED_TRACE("an import's copy merged into a linked Setup.xml");
        WriteFile(own + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
        WriteFile(m_dir + "maintain/Setup.xml", SetupXml("2.7.0.1", {{"Item9", "imported"}}));
        upgradeTellsNothing();
        EXPECT_EQ("imported", ReadItems(own + "Setup.xml").at("Item9"));
        EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
        expectLinks({{"Setup.xml", "Setup.xml"}});
    }
    {
        SCOPED_TRACE("a newer linked default carries the values of a linked Setup.xml");
        WriteFile(own + "Setup.xml", SetupXml("2.7.0.1", {{"Item9", "mine"}}));
        WriteFile(own + "Setup.xml.benchmark", SetupXml("2.8", {{"Item9", ""}, {"NewItem", "new default"}}));
        upgradeTellsNothing();
        std::string version;
        const Items items = ReadItems(own + "Setup.xml", &version);
        EXPECT_EQ("2.8", version);
        EXPECT_EQ("mine", items.at("Item9"));
        EXPECT_EQ("new default", items.at("NewItem"));
        EXPECT_EQ(SetupXml("2.8", {{"Item9", ""}, {"NewItem", "new default"}}), ReadFile(own + "Setup.xml.benchmark"));
        expectLinks({{"Setup.xml", "Setup.xml"}, {"maintain/Setup.xml.benchmark", "Setup.xml.benchmark"}});
    }
    {
        SCOPED_TRACE("an import's layout taken over into a linked WidgetLayout");
        fs::create_directories(own + "layouts");
        WriteFile(own + "layouts/CustomWidgetLayout.xml", "<Config><Working/></Config>");
        link("WidgetLayout", "layouts");
        WriteFile(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml", "<Config><Imported/></Config>");
        upgradeTellsNothing();
        EXPECT_EQ("<Config><Imported/></Config>", ReadFile(own + "layouts/CustomWidgetLayout.xml"));
        EXPECT_FALSE(fs::exists(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml"));
        expectLinks({{"WidgetLayout", "layouts"}});
    }
    {
        SCOPED_TRACE("a folder where a working file belongs");
        fs::remove(m_dir + "Setup.xml");
        fs::create_directories(m_dir + "Setup.xml/mine");
        QString error;
        EXPECT_FALSE(Upgrade(&error));
        const QString told = "\"Setup.xml\" in the program folder is not the folder or file the program keeps "
                             "there, and nothing is read or changed through it.";
        EXPECT_TRUE(error.contains(told)) << error.toStdString();
        EXPECT_TRUE(CConfigUpgradeManager::Instance()->GetNotices().contains(told));
        EXPECT_TRUE(fs::is_directory(m_dir + "Setup.xml/mine"));
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    }
}

// While a takeover that a kill cut off waits for the database check's
// recovery, the copies in maintain/ are its own (half placed or half taken
// back): the configuration step takes none of them, nor writes there, and
// the finish leaves the set-up copy; once the takeover has ended they are
// taken as ever.
TEST_F(ConfigUpgradeTest, TheCopiesOfATakeoverCutOffWaitForItsRecovery)
{
    MakeDESetup();
    const std::string working = SetupXml("2.7.0.1", kWorkingItems);
    for (const char *phase : {"commit", "unplace import.failed configuration", "end"}) {
        SCOPED_TRACE(phase);
        WriteFile(m_dir + "Setup.xml", working);
        WriteFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml", "<Config><Working/></Config>");
        WriteFile(m_dir + "maintain/Setup.xml", SetupXml("2.7.0.1", {{"Item9", "imported"}}));
        WriteFile(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml", "<Config><Imported/></Config>");
        fs::copy_file(m_dir + "DESetup.xml", m_dir + "maintain/DESetup.xml", fs::copy_options::overwrite_existing);
        WriteFile(m_dir + "maintain/Setup.xml.benchmark", SetupXml("9.0", {{"Item9", ""}}));
        WriteFile(m_dir + "maintain/takeover-journal", std::string("talvix-takeover 1\n") + phase + "\n");
        const bool underWay = std::string(phase) != "end";
        EXPECT_TRUE(Upgrade());
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
        EXPECT_EQ(underWay, fs::exists(m_dir + "maintain/Setup.xml"));
        EXPECT_EQ(underWay, fs::exists(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml"));
        EXPECT_EQ(underWay, fs::exists(m_dir + "maintain/DESetup.xml"));
        if (underWay) {
            EXPECT_EQ(working, ReadFile(m_dir + "Setup.xml"));
            EXPECT_EQ("<Config><Working/></Config>", ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
        } else {
            EXPECT_EQ("imported", ReadItems(m_dir + "Setup.xml").at("Item9"));
            EXPECT_EQ("<Config><Imported/></Config>", ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
        }
    }
}

TEST_F(ConfigUpgradeTest, AMaintainDESetupIsHandedOverAndDeletedOnlyByTheFinish)
{
    std::string secret;
    const AESParams current = MakeDESetup("DESetup.xml", &secret);
    std::string maintainSecret;
    const AESParams maintain = MakeDESetup("maintain/DESetup.xml", &maintainSecret);
    WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
    Zezoz::Encrypt::SetAESParams(kOther);
    EXPECT_TRUE(Upgrade());
    const CDataEncryptionMgr::InitArgs args = CDataEncryptionMgr::GetInitArgs();
    EXPECT_TRUE(args.bConfigExisted);
    EXPECT_EQ(current, args.current);
    EXPECT_EQ(secret, args.strDBKey);
    EXPECT_TRUE(args.bMaintainPresent);
    EXPECT_EQ(maintain, args.maintain);
    EXPECT_EQ(maintainSecret, args.strMaintainDBKey);
    EXPECT_EQ(kOther, args.previous);
    EXPECT_FALSE(args.bMaintainSetupPresent);
    EXPECT_EQ(secret, TableStore::CSQRuda3Conn::GetStaticKey());
    EXPECT_TRUE(fs::exists(m_dir + "maintain/DESetup.xml"));

    CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    EXPECT_FALSE(fs::exists(m_dir + "maintain/DESetup.xml"));
    EXPECT_FALSE(CDataEncryptionMgr::IsInited());
}

// Each failure leaves a "Setup.xml" that loads with its old values.
TEST_F(ConfigUpgradeTest, FailuresAtEachCopySaveAndReplaceKeepTheOldSetup)
{
    std::string secret;
    MakeDESetup("DESetup.xml", &secret);
    // Each write of the step puts its file in place by one rename.
    const struct {
        const char *fail;
        bool maintainCopy; // a maintain copy of the same version is there, else a newer benchmark
        const char *error;
        bool maintainKept;
    } cases[] = {
        // The merge's save.
        {"renameat 5 @/Setup.xml", true, kMaintainNotTaken, true},
        // The newer default merged, saved over the working file.
        {"renameat 5 @/Setup.xml", false, kReplaceFailed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fail);
        fs::remove(m_dir + "maintain/Setup.xml");
        fs::remove(m_dir + "maintain/Setup.xml.benchmark");
        WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
        const std::string before = ReadFile(m_dir + "Setup.xml");
        if (c.maintainCopy)
            WriteFile(m_dir + "maintain/Setup.xml", SetupXml("2.7.0.1", {{"Item9", "m9"}}));
        else
            WriteFile(m_dir + "maintain/Setup.xml.benchmark", SetupXml("2.8", {{"Item9", "b9"}}));
        const Child child = RunChild(c.fail);
        EXPECT_EQ(c.error[0] == '\0', child.ok);
        EXPECT_EQ(std::string(c.error), child.error);
        EXPECT_EQ(before, ReadFile(m_dir + "Setup.xml"));
        EXPECT_EQ("w9", ReadItems(m_dir + "Setup.xml").at("Item9"));
        EXPECT_EQ(c.maintainKept, fs::exists(m_dir + "maintain/Setup.xml"));
        // What waits for the next start is shown, not only logged.
        EXPECT_EQ(c.maintainKept, child.notices.contains(kMaintainNotTaken)) << child.notices.join('|').toStdString();
        EXPECT_EQ(KeyPrint(secret), child.key);
    }
    // The kept maintain copy is merged at the next start.
    WriteFile(m_dir + "maintain/Setup.xml", SetupXml("2.7.0.1", {{"Item9", "m9"}}));
    EXPECT_TRUE(Upgrade());
    EXPECT_EQ("m9", ReadItems(m_dir + "Setup.xml").at("Item9"));
}

// The merge of a newer shipped default is made apart from maintain/Setup.xml,
// the place of an import's copy: a copy that stands there while it runs (one
// the record of what a take-back left cannot clear, or one taken over that
// could not be removed) stays byte for byte for the start that takes it, the
// working file gets the newer default with its values, and nothing of the
// merge is left in maintain/.
TEST_F(ConfigUpgradeTest, ANewerDefaultIsMergedApartFromAnImportsCopyThatStandsInMaintain)
{
    MakeDESetup();
    const struct {
        const char *what;
        bool unreadRecord;
        const char *fail;
        const char *item9; // what the working file's item holds afterwards
    } cases[] = {
        {"the record of what a take-back left cannot be read", true, "", "w9"},
        {"the copy taken over cannot be removed", false, "unlink 5 @/maintain/Setup.xml", "imported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_dir + ViewBroker::takeover::kUntakenRecord);
        if (c.unreadRecord)
            WriteFile(m_dir + ViewBroker::takeover::kUntakenRecord, "garbage\n");
        WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
        const std::string imported = SetupXml("2.7.0.1", {{"Item9", "imported"}});
        WriteFile(m_dir + "maintain/Setup.xml", imported);
        WriteFile(m_dir + "maintain/Setup.xml.benchmark",
                  SetupXml("2.8", {{"Item9", ""}, {"NewItem", "new default"}}));
        const Child child = RunChild(c.fail);
        EXPECT_EQ(imported, ReadFile(m_dir + "maintain/Setup.xml")) << child.notices.join('|').toStdString();
        std::string version;
        const Items items = ReadItems(m_dir + "Setup.xml", &version);
        EXPECT_EQ("2.8", version);
        EXPECT_EQ((Items{{"Item9", c.item9}, {"NewItem", "new default"}}), items);
        std::set<std::string> inMaintain;
        for (const auto &entry : fs::directory_iterator(m_dir + "maintain"))
            inMaintain.insert(entry.path().filename().string());
        EXPECT_EQ((std::set<std::string>{"DESetup.xml.benchmark", "Setup.xml", "Setup.xml.benchmark"}), inMaintain);
    }
}

// A first start that cannot make "Setup.xml" from the shipped default says
// what failed: the default missing, the copy's error, or the place's refusal
// (a folder there stays as it is, and no copy is tried).
TEST_F(ConfigUpgradeTest, AShippedDefaultNotCopiedIsToldByWhatFailed)
{
    const std::string refusal = "\"Setup.xml\" in the program folder is not the folder or file the program keeps "
                                "there, and nothing is read or changed through it.";
    const struct {
        const char *what;
        bool shipped;
        bool failCopy;
        bool folder;
        std::string error;
    } cases[] = {
        {"the default missing", false, false, false, kCopyFailed},
        {"the copy failing", true, true, false,
         "Failed to copy the shipped default maintain/Setup.xml.benchmark to Setup.xml: Input/output error."},
        {"a folder at Setup.xml", true, false, true, refusal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir + "Setup.xml");
        fs::remove(m_dir + "maintain/Setup.xml.benchmark");
        if (c.shipped)
            fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "maintain/Setup.xml.benchmark");
        if (c.folder)
            fs::create_directories(m_dir + "Setup.xml/mine");
        const Child child = RunChild(c.failCopy ? "renameat 5 @/Setup.xml" : "");
        EXPECT_FALSE(child.ok);
        EXPECT_EQ(c.error, child.error);
        EXPECT_EQ(c.folder, fs::is_directory(m_dir + "Setup.xml/mine"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir + "Setup.xml.bad")));
    }
}

// An import's configuration files meet a file that their merge needs and
// the program may not read: "Setup.xml" itself, "DESetup.xml", whose
// parameters seal the values anew, or one of the import's own copies
// ("maintain/DESetup.xml" opens its sealed values).
// Nothing is changed or dropped: both copies wait byte for byte, as the
// operator is told with why, and a start that can read it takes them over
// with their sealed values opened.
TEST_F(ConfigUpgradeTest, AnImportsConfigurationWaitsWholeWhileAFileItsMergeNeedsCannotBeRead)
{
    const std::vector<std::string> files = {"Setup.xml", "DESetup.xml", "maintain/Setup.xml", "maintain/DESetup.xml"};
    // Each file the merge reads, the import's own copies too; and those
    // copies once more where no "Setup.xml" is, which the copy is taken whole into.
    const struct {
        std::string unreadable;
        bool working;
    } cases[] = {{"Setup.xml", true},          {"DESetup.xml", true},         {"maintain/Setup.xml", true},
                 {"maintain/DESetup.xml", true}, {"maintain/Setup.xml", false}, {"maintain/DESetup.xml", false}};
    for (const auto &c : cases) {
        const std::string &unreadable = c.unreadable;
        SCOPED_TRACE(unreadable + (c.working ? "" : ", no working Setup.xml"));
        for (const std::string &file : files)
            fs::remove(m_dir + file);
        const AESParams current = MakeDESetup();
        const AESParams imported = MakeDESetup("maintain/DESetup.xml");
        auto items = kWorkingItems;
        items.push_back({"Item51", Seal(current, "working-51")});
        if (c.working)
            WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", items));
        WriteFile(m_dir + "maintain/Setup.xml",
                  SetupXml("2.7.0.1", {{"Item9", "imported"}, {"Item51", Seal(imported, "imported-51")}}));
        std::map<std::string, std::string> before;
        for (const std::string &file : files)
            before[file] = ReadFile(m_dir + file);
        ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + unreadable));
        m_capture->Clear();
        QString error;
        {
            const talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            EXPECT_FALSE(Upgrade(&error));
            CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
        }
        // A reason told just before (the set-up's values that cannot open in
        // this run, a copy of the import's not read) is not said twice; nor
        // is that of "Setup.xml", which the start's read of it tells.
        const std::string why = "\"" + unreadable + "\" in the program folder could not be read (Permission "
                                "denied), and it is left as it is";
        const std::string waits = "The configuration files of an import wait in maintain/ as they are, and a later "
                                  "start that can read \"" + unreadable + "\" takes them over.";
        EXPECT_EQ(waits, error.toStdString());
        const QStringList notices = CConfigUpgradeManager::Instance()->GetNotices();
        EXPECT_TRUE(notices.contains(QString::fromStdString(waits))) << notices.join('|').toStdString();
        if (unreadable.compare(0, 9, "maintain/") == 0) {
            EXPECT_TRUE(notices.contains(QString::fromStdString(why + "."))) << notices.join('|').toStdString();
        }
        for (const std::string &file : files)
            EXPECT_EQ(before[file], ReadFile(m_dir + file)) << file;
        for (const std::string &line : Errors())
            EXPECT_EQ(std::string::npos, line.find("does not decode")) << line;

        // A start that can read it takes the copies over, the sealed values
        // opened with the import's set-up and sealed anew with the one in use.
        EXPECT_TRUE(Upgrade(&error)) << error.toStdString();
        const Items merged = ReadItems(m_dir + "Setup.xml");
        EXPECT_EQ("imported", merged.at("Item9"));
        EXPECT_EQ("imported-51", Open(current, merged.at("Item51")));
        EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
        EXPECT_FALSE(fs::exists(m_dir + "maintain/DESetup.xml"));
    }
}

// A working "Setup.xml" that goes between the step's look at it and its
// read, at each of its reads in turn: the import's copies wait byte for
// byte, as the operator is told, and are never taken as merged.
TEST_F(ConfigUpgradeTest, AnImportWaitsWhenTheWorkingSetupGoesBetweenTheLookAndTheRead)
{
    MakeDESetup();
    MakeDESetup("maintain/DESetup.xml");
    const std::string working = SetupXml("2.7.0.1", kWorkingItems);
    const std::string copy = SetupXml("2.7.0.1", {{"Item9", "imported"}});
    const std::string setUp = ReadFile(m_dir + "maintain/DESetup.xml");
    QTemporaryDir elsewhere;
    const std::string away = elsewhere.path().toStdString() + "/away.xml";
    int gone = 0;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("gone just before its read " + std::to_string(n));
        WriteFile(m_dir + "Setup.xml", working);
        WriteFile(m_dir + "maintain/Setup.xml", copy);
        WriteFile(m_dir + "maintain/DESetup.xml", setUp);
        fs::remove(away);
        const Child child = RunChild("", "openat#" + std::to_string(n) + " @/Setup.xml rename @/Setup.xml " + away);
        if (!fs::exists(away)) {
            // Read no more often: merged as on a sound disk.
            EXPECT_TRUE(child.ok) << child.error;
            EXPECT_EQ("imported", ReadItems(m_dir + "Setup.xml").at("Item9"));
            break;
        }
        ++gone;
        EXPECT_FALSE(child.ok);
        EXPECT_EQ(copy, ReadFile(m_dir + "maintain/Setup.xml")) << "the import's copies wait as they are";
        EXPECT_EQ(setUp, ReadFile(m_dir + "maintain/DESetup.xml"));
        EXPECT_EQ(1, child.notices.filter("wait in maintain/ as they are").size())
            << child.notices.join('|').toStdString();
    }
    EXPECT_GT(gone, 0) << "the step never read the working file";
}

// An import's "Setup.xml" taken where the program folder has none: its
// sealed values are sealed again under the set-up in use, since the
// import's set-up goes once the copy is taken; while that set-up cannot be
// read, both copies wait as they are.
TEST_F(ConfigUpgradeTest, AnImportTakenWhereNoSetupIsKeepsItsSealedValuesOpen)
{
    const AESParams current = MakeDESetup();
    const AESParams imported = MakeDESetup("maintain/DESetup.xml");
    WriteFile(m_dir + "maintain/Setup.xml",
              SetupXml("2.7.0.1", {{"Item0", "lang"}, {"Item9", "imported"}, {"Item51", Seal(imported, "imported-51")}}));
    const std::string copy = ReadFile(m_dir + "maintain/Setup.xml");
    const std::string setUp = ReadFile(m_dir + "maintain/DESetup.xml");
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + "DESetup.xml"));
    QString error;
    {
        const talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        EXPECT_FALSE(Upgrade(&error));
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    }
    EXPECT_NE(std::string::npos, error.toStdString().find("wait in maintain/ as they are")) << error.toStdString();
    EXPECT_FALSE(fs::exists(m_dir + "Setup.xml"));
    EXPECT_EQ(copy, ReadFile(m_dir + "maintain/Setup.xml"));
    EXPECT_EQ(setUp, ReadFile(m_dir + "maintain/DESetup.xml"));

    EXPECT_TRUE(Upgrade(&error)) << error.toStdString();
    CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    const Items taken = ReadItems(m_dir + "Setup.xml");
    EXPECT_EQ("lang", taken.at("Item0"));
    EXPECT_EQ("imported", taken.at("Item9"));
    EXPECT_EQ("imported-51", Open(current, taken.at("Item51")));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/DESetup.xml"));
}

// An import's copy that was read but is no configuration (a damaged copy, a
// note of the operator's, one too large to be one) is never removed, nor is
// the set-up its values would be sealed under: both stay byte for byte,
// start after start, told by name; the working file stays as it was, or is
// not made from the copy.
TEST_F(ConfigUpgradeTest, AnImportsCopyThatIsNoConfigurationStaysWithItsDESetupAndIsTold)
{
    const struct
    {
        const char *what;
        bool working;
    } cases[] = {{"damaged", true}, {"note", true}, {"huge", true}, {"note", false}};
    for (const auto &c : cases) {
        const std::string what = c.what;
        SCOPED_TRACE(what + (c.working ? " beside a working Setup.xml" : " where none is"));
        fs::remove(m_dir + "Setup.xml");
        MakeDESetup();
        MakeDESetup("maintain/DESetup.xml");
        if (c.working)
            WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
        const std::string copy = m_dir + "maintain/Setup.xml";
        if (what == "damaged") {
            const std::string whole = SetupXml("2.7.0.1", {{"Item9", "imported"}});
            WriteFile(copy, whole.substr(0, whole.size() / 2));
        } else {
            WriteFile(copy, "Keep the old camera list until Friday.\n");
        }
        if (what == "huge")
            ASSERT_EQ(0, ::truncate(copy.c_str(), off_t(1) << 32)); // sparse
        const std::string before = what == "huge" ? std::string() : ReadFile(copy);
        const std::string setUp = ReadFile(m_dir + "maintain/DESetup.xml");
        const std::string working = c.working ? ReadFile(m_dir + "Setup.xml") : std::string();
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            QString error;
            EXPECT_FALSE(Upgrade(&error));
            CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
            Widgetry::CUiSingleton<CConfigUpgradeManager>::DestroyInstanceForTest();
            EXPECT_NE(std::string::npos,
                      error.toStdString().find("\"maintain/Setup.xml\" in the program folder is no configuration "
                                               "file: it is left as it is with \"maintain/DESetup.xml\""))
                << error.toStdString();
            if (what == "huge")
                EXPECT_EQ(fs::file_size(copy), uintmax_t(1) << 32);
            else
                EXPECT_EQ(before, ReadFile(copy));
            EXPECT_EQ(setUp, ReadFile(m_dir + "maintain/DESetup.xml"));
            if (c.working)
                EXPECT_EQ(working, ReadFile(m_dir + "Setup.xml"));
            else
                EXPECT_FALSE(fs::exists(m_dir + "Setup.xml"));
        }
        fs::remove(copy);
        fs::remove(m_dir + "maintain/DESetup.xml");
    }
}

// A working Setup.xml that was read but is no configuration has nothing an
// import could be merged into: the import's copies wait whole, told, and
// nothing is written over the working file.
TEST_F(ConfigUpgradeTest, AnImportWaitsBesideAWorkingSetupThatIsNoConfiguration)
{
    MakeDESetup();
    MakeDESetup("maintain/DESetup.xml");
    const std::string whole = SetupXml("2.7.0.1", kWorkingItems);
    WriteFile(m_dir + "Setup.xml", whole.substr(0, whole.size() / 2));
    WriteFile(m_dir + "maintain/Setup.xml", SetupXml("2.7.0.1", {{"Item9", "imported"}}));
    const std::string working = ReadFile(m_dir + "Setup.xml");
    const std::string copy = ReadFile(m_dir + "maintain/Setup.xml");
    const std::string setUp = ReadFile(m_dir + "maintain/DESetup.xml");
    QString error;
    EXPECT_FALSE(Upgrade(&error));
    CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    Widgetry::CUiSingleton<CConfigUpgradeManager>::DestroyInstanceForTest();
    EXPECT_NE(std::string::npos, error.toStdString().find("\"Setup.xml\" in the program folder is no configuration "
                                                          "file: the import's \"maintain/Setup.xml\" is not merged"))
        << error.toStdString();
    EXPECT_EQ(copy, ReadFile(m_dir + "maintain/Setup.xml"));
    EXPECT_EQ(setUp, ReadFile(m_dir + "maintain/DESetup.xml"));
    EXPECT_EQ(working, ReadFile(m_dir + "Setup.xml"));
}

// A newer shipped default carries the sealed values of "Setup.xml" over: not
// in a run without the set-up that opens them, which leaves "Setup.xml" as
// it is; a start that can read the set-up carries them.
TEST_F(ConfigUpgradeTest, ANewerDefaultWaitsForTheSetUpThatOpensTheValuesItCarries)
{
    const AESParams current = MakeDESetup();
    WriteFile(m_dir + "Setup.xml", SetupXml("2.6.0.0", {{"Item9", "o9"}, {"Item51", Seal(kDefault, "old-51")}}));
    WriteFile(m_dir + "maintain/Setup.xml.benchmark", SetupXml("2.8", {{"Item9", ""}, {"Item51", ""}}));
    const std::string before = ReadFile(m_dir + "Setup.xml");
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + "DESetup.xml"));
    {
        const talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        Upgrade();
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    }
    EXPECT_EQ(before, ReadFile(m_dir + "Setup.xml"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));

    EXPECT_TRUE(Upgrade());
    std::string version;
    const Items items = ReadItems(m_dir + "Setup.xml", &version);
    EXPECT_EQ("2.8", version);
    EXPECT_EQ("o9", items.at("Item9"));
    EXPECT_EQ("old-51", Open(current, items.at("Item51")));
}

TEST_F(ConfigUpgradeTest, AFailedLayoutTakeOverStillSetsUpTheDatabaseKey)
{
    std::string secret;
    MakeDESetup("DESetup.xml", &secret);
    WriteFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml", "<Config><Working/></Config>");
    WriteFile(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml", "<Config><Maintain/></Config>");
    WriteFile(m_dir + "maintain/Setup.xml.benchmark", SetupXml("2.8", {{"Item9", "b9"}}));
    WriteFile(m_dir + "Setup.xml", SetupXml("2.7", {{"Item9", "w9"}}));
    const Child child = RunChild("renameat 5 @/WidgetLayout/CustomWidgetLayout.xml");
    EXPECT_FALSE(child.ok);
    EXPECT_EQ("Failed to copy the widget layout of an import into WidgetLayout.", child.error)
        << "the layout's own failure, not the shipped default's";
    EXPECT_TRUE(child.notices.contains("The configuration file maintain/WidgetLayout/CustomWidgetLayout.xml of an "
                                       "import could not be taken over (Input/output error): it stays in the program "
                                       "folder and is tried again at the next start."))
        << child.notices.join('|').toStdString();
    EXPECT_EQ("<Config><Working/></Config>", ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
    EXPECT_TRUE(fs::exists(m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml"));
    EXPECT_EQ(KeyPrint(secret), child.key);
    EXPECT_TRUE(child.inited);
    std::string version;
    ReadItems(m_dir + "Setup.xml", &version);
    EXPECT_EQ("2.8", version) << "the client configuration stage still ran";
}

TEST_F(ConfigUpgradeTest, ADataEncryptionFileThatCannotBeMadeEndsBeforeTheKeyIsSet)
{
    // The shipped template's copy, then the fresh values written into it.
    for (const char *fail : {"renameat#1 5 @/DESetup.xml", "renameat#2 5 @/DESetup.xml"}) {
        SCOPED_TRACE(fail);
        const Child child = RunChild(fail);
        EXPECT_FALSE(child.ok);
        EXPECT_EQ("Failed to copy or write DESetup.xml.", child.error);
        EXPECT_FALSE(fs::exists(m_dir + "DESetup.xml")) << "no template passing for a set-up";
        EXPECT_FALSE(fs::exists(m_dir + "Setup.xml"));
        EXPECT_FALSE(child.inited);
        EXPECT_EQ("", child.key);
    }
}

// A first start killed between the copy of a shipped template and the
// writing of its values leaves that template as the working file
// ("DESetup.xml" without its parameters, "Setup.xml" without its cloud
// values): the next start writes them, as a first start does, and says
// nothing. One that cannot read the set-up leaves "Setup.xml" as shipped,
// for a start that can.
TEST_F(ConfigUpgradeTest, AShippedTemplateLeftByAKilledFirstStartGetsItsValues)
{
    const struct {
        const char *what;
        const char *templateOf;
        bool setupUnreadableFirst;
    } cases[] = {{"DESetup.xml", "DESetup.xml", false},
                 {"Setup.xml", "Setup.xml", false},
                 {"Setup.xml, its set-up unreadable at first", "Setup.xml", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_dir + "Setup.xml");
        fs::remove(m_dir + "DESetup.xml");
        fs::remove(m_dir + "maintain/Setup.xml.benchmark");
        fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "maintain/Setup.xml.benchmark");
        if (std::string(c.templateOf) == "DESetup.xml") {
            fs::copy_file(TALVIX_DESETUP_BENCHMARK, m_dir + "DESetup.xml");
        } else {
            MakeDESetup();
            fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "Setup.xml");
        }
        if (c.setupUnreadableFirst) {
            ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + "DESetup.xml"));
            {
                const talvix::test::WithoutFileRights rights;
                ASSERT_TRUE(rights.Holds());
                Upgrade();
                CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
            }
            EXPECT_EQ(ReadFile(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark"), ReadFile(m_dir + "Setup.xml"));
        }
        QString error;
        EXPECT_TRUE(Upgrade(&error)) << error.toStdString();
        EXPECT_TRUE(CConfigUpgradeManager::Instance()->GetNotices().isEmpty())
            << CConfigUpgradeManager::Instance()->GetNotices().join('|').toStdString();
        ViewBroker::CDataEncryptionConfigMgr config;
        ASSERT_TRUE(config.LoadConfig(m_dir + "DESetup.xml"));
        EXPECT_EQ(config.GetAESParams(), Zezoz::Encrypt::GetAESParams());
        EXPECT_FALSE(config.GetDBSecret().empty());
        EXPECT_EQ(config.GetDBSecret(), TableStore::CSQRuda3Conn::GetStaticKey());
        const Items items = ReadItems(m_dir + "Setup.xml");
        for (int n : {51, 52, 53, 54, 55, 56, 59, 60, 61, 62, 63, 64}) {
            const std::string name = "Item" + std::to_string(n);
            EXPECT_EQ(0u, Open(config.GetAESParams(), items.at(name)).find("talvix-standin-")) << name;
        }
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    }
}

// The cloud application's values are read as every working file is: a FIFO
// put where they belong is never waited on. A first start finishes, says why
// its cloud items are empty (on screen and in the log) and leaves "Setup.xml"
// as shipped, so that a start that can read the values fills them in.
TEST_F(ConfigUpgradeTest, AFirstStartWithAFifoForTheCloudValuesFinishesAndSaysWhy)
{
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "maintain/Setup.xml.benchmark");
    const std::string values = m_dir + "SkyvaneOpenSDKApp.conf";
    fs::remove(values);
    ASSERT_EQ(0, ::mkfifo(values.c_str(), 0600));

    // A start that waits on the FIFO is let go by a writer, and fails.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool waited = false;
    std::thread writer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return done; })) {
            const int fd = ::open(values.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waited = true;
                ::close(fd);
            }
        }
    });
    m_capture->Clear();
    QString error;
    const bool ok = Upgrade(&error);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    writer.join();
    ASSERT_FALSE(waited) << "the start waited for a writer on the FIFO";
    EXPECT_TRUE(ok) << error.toStdString();

    const std::string why = "\"SkyvaneOpenSDKApp.conf\" in the program folder is not the folder or file the program "
                            "keeps there, and nothing is read or changed through it";
    EXPECT_EQ(QStringList{QString::fromStdString(why + ": the cloud application's values are not filled into "
                                                       "Setup.xml.")},
              CConfigUpgradeManager::Instance()->GetNotices());
    const auto errors = Errors();
    EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(),
                                      "Failed to read the cloud application values [SkyvaneOpenSDKApp.conf]: " + why +
                                          "."));
    EXPECT_EQ(ReadFile(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark"), ReadFile(m_dir + "Setup.xml"));
    CConfigUpgradeManager::Instance()->FinishConfigUpgrade();

    fs::remove(values);
    fs::copy_file(TALVIX_RESOURCES_DIR "/SkyvaneOpenSDKApp.conf", values);
    EXPECT_TRUE(Upgrade());
    const Items items = ReadItems(m_dir + "Setup.xml");
    EXPECT_EQ("talvix-standin-app-secret", Open(Zezoz::Encrypt::GetAESParams(), items.at("Item52")));
}

// What a placement left in maintain/ of an import set aside (a second name
// of the set's file that its take-back could not remove) is that set's, and
// the program said it would not apply it: no start takes it over. The start
// takes that name back out (the set keeps its own); one that cannot be
// taken out stays, untaken, and is told at every start while it stands.
// A file of an import set aside that its take-back could not remove from
// maintain/ is never taken over: known by the record its take-back wrote,
// also once the set aside is removed and in a copy of the program folder
// (no hard link, the same bytes), and by its second name in a set aside
// that an earlier version left unrecorded. Each start takes it out once it
// can, and says so; one that cannot go stays, told at every start.
TEST_F(ConfigUpgradeTest, NothingOfAnImportSetAsideIsTakenOverWhateverBecameOfTheSetAside)
{
    std::string importedDESetup;
    {
        ViewBroker::CDataEncryptionConfigMgr config;
        ASSERT_TRUE(config.RegenerateConfig(m_dir + "imported-DESetup.xml"));
        importedDESetup = ReadFile(m_dir + "imported-DESetup.xml");
        fs::remove(m_dir + "imported-DESetup.xml");
    }
    const std::map<std::string, std::string> placed = {
        {"Setup.xml", SetupXml("2.7.0.1", {{"Item9", "imported"}})},
        {"DESetup.xml", importedDESetup},
        {"WidgetLayout/CustomWidgetLayout.xml", "<Config><Imported/></Config>"}};
    enum class Known { SecondName, RecordedSetAsideRemoved, RecordedInACopy };
    for (const auto &file : placed) {
        for (const Known known : {Known::SecondName, Known::RecordedSetAsideRemoved, Known::RecordedInACopy}) {
            for (const bool removable : {true, false}) {
                SCOPED_TRACE(file.first + " known " + std::to_string(static_cast<int>(known)) +
                             (removable ? "" : ", which cannot be removed"));
                fs::remove_all(m_dir + "maintain/import.failed");
                fs::remove_all(m_dir + "maintain/WidgetLayout");
                fs::remove(m_dir + "maintain/Setup.xml");
                fs::remove(m_dir + "maintain/DESetup.xml");
                fs::remove(m_dir + ViewBroker::takeover::kUntakenRecord);
                MakeDESetup();
                WriteFile(m_dir + "Setup.xml", SetupXml("2.7.0.1", kWorkingItems));
                WriteFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml", "<Config><Working/></Config>");
                const std::string own = m_dir + "maintain/import.failed/files/" + file.first;
                const std::string second = m_dir + "maintain/" + file.first;
                fs::create_directories(fs::path(second).parent_path());
                WriteFile(own, file.second);
                if (known == Known::RecordedInACopy)
                    WriteFile(second, file.second); // its bytes, another file
                else
                    fs::create_hard_link(own, second);
                if (known != Known::SecondName) {
                    struct stat st;
                    ASSERT_EQ(0, ::stat(own.c_str(), &st));
                    ViewBroker::takeover::UntakenFile untaken{file.first, ViewBroker::FolderId::Of(st),
                                                              QCryptographicHash::hash(QByteArray::fromStdString(file.second),
                                                                                       QCryptographicHash::Sha256)
                                                                  .toHex()
                                                                  .toStdString()};
                    ViewBroker::CProgramFolders folders(m_dir);
                    QString why;
                    ASSERT_TRUE(ViewBroker::takeover::RecordUntaken(folders, {untaken}, why)) << why.toStdString();
                    fs::remove_all(m_dir + "maintain/import.failed");
                }
                const auto working = Talvix::test::FilesWithBytes(m_dir);
                // A folder this user may not change: the file cannot be removed.
                const std::string folder = fs::path(second).parent_path().string();
                if (!removable) {
                    ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
                }
                const QString shown = QString::fromStdString("maintain/" + file.first);
                const QString stays = "The configuration file " + shown + " is of an import set aside and is not "
                                      "taken over; it could not be taken back out of maintain/ (Permission denied) "
                                      "and stays there.";
                const QString takenBack = "The configuration file " + shown + " of an import set aside was taken "
                                          "back out of maintain/ and is not taken over.";
                for (int start = 1; start <= 2; ++start) {
                    SCOPED_TRACE(start);
                    {
                        const talvix::test::WithoutFileRights rights;
                        ASSERT_TRUE(rights.Holds());
                        Upgrade();
                        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
                    }
                    EXPECT_FALSE(CDataEncryptionMgr::GetInitArgs().bMaintainPresent);
                    EXPECT_FALSE(CDataEncryptionMgr::GetInitArgs().bMaintainSetupPresent);
                    const QStringList notices = CConfigUpgradeManager::Instance()->GetNotices();
                    EXPECT_EQ(removable ? (start == 1 ? QStringList{takenBack} : QStringList()) : QStringList{stays},
                              notices)
                        << notices.join('|').toStdString();
                    for (const char *name : {"Setup.xml", "DESetup.xml", "WidgetLayout/CustomWidgetLayout.xml"})
                        EXPECT_EQ(working.at(name), ReadFile(m_dir + name)) << name;
                    EXPECT_EQ(!removable, fs::exists(second));
                    if (known == Known::SecondName) {
                        EXPECT_EQ(file.second, ReadFile(own)) << "the set aside keeps its own";
                    } else {
                        EXPECT_EQ(!removable, fs::exists(m_dir + ViewBroker::takeover::kUntakenRecord))
                            << "the record goes with what it names";
                    }
                }
                ASSERT_EQ(0, ::chmod(folder.c_str(), 0700));
            }
        }
    }
}

// A set-up the start cannot load is told with why, in the log and among
// the start's notices, and stays as it is: nothing of the start writes it.
TEST_F(ConfigUpgradeTest, ADataEncryptionFileThatDoesNotLoadIsToldWithWhyAndLeftAsItIs)
{
    const struct {
        const char *what;
        bool foreign; // whole, but another user's
        std::string told;
    } cases[] = {
        {"another user's", true,
         "\"DESetup.xml\" in the program folder could not be read (Permission denied), and it is left as it is"},
        {"without its values", false,
         "\"DESetup.xml\" in the program folder holds no whole data-encryption set-up, and it is left as it is"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_dir + "DESetup.xml");
        if (c.foreign)
            MakeDESetup();
        else
            WriteFile(m_dir + "DESetup.xml", "<DESetup/>");
        const std::string before = ReadFile(m_dir + "DESetup.xml");
        if (c.foreign) {
            ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + "DESetup.xml"));
        }
        m_capture->Clear();
        {
            const talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(!c.foreign || rights.Holds());
            Upgrade();
        }
        const QString notice =
            QString::fromStdString(c.told) +
            ": the values of the configuration sealed with it cannot be opened in this run.";
        EXPECT_TRUE(CConfigUpgradeManager::Instance()->GetNotices().contains(notice))
            << CConfigUpgradeManager::Instance()->GetNotices().join('|').toStdString();
        const auto errors = Errors();
        EXPECT_NE(errors.end(), std::find(errors.begin(), errors.end(),
                                          "Failed to load DESetup.xml: " + c.told + "."));
        EXPECT_EQ(before, ReadFile(m_dir + "DESetup.xml"));
        CConfigUpgradeManager::Instance()->FinishConfigUpgrade();
    }
}

// The start-up runs the upgrade as the first part of loading the
// configuration and the finish after its last step.
TEST_F(AppTest, TheMaintainDESetupStaysUntilTheStartUpHasEndedAndSetupIsMadeFirst)
{
    ViewBroker::CDataEncryptionConfigMgr config;
    ASSERT_TRUE(config.RegenerateConfig(m_dir + "DESetup.xml"));
    ASSERT_TRUE(config.RegenerateConfig(m_dir + "maintain/DESetup.xml"));
    ASSERT_TRUE(config.LoadConfig(m_dir + "maintain/DESetup.xml"));
    const AESParams maintain = config.GetAESParams();

    // Looked at while the plug-ins load, late in the start-up.
    InstallManagerPlugins(1);
    bool checked = false;
    talvix::plugintest::SetHook([&](const std::string &) {
        if (checked)
            return;
        checked = true;
        EXPECT_TRUE(fs::exists(m_dir + "maintain/DESetup.xml"));
        EXPECT_EQ(maintain, CDataEncryptionMgr::GetMaintainAESParams());
        // The client configuration was read from the file the upgrade made.
        EXPECT_EQ("BlackRedSkin", Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()
                                      ->GetClientConfig(ViewBroker::CClientConfigManager::kKeySkin)
                                      ->GetValue()
                                      .toStdString());
    });
    ASSERT_TRUE(MakeApp().Init());
    EXPECT_TRUE(checked);
    EXPECT_FALSE(fs::exists(m_dir + "maintain/DESetup.xml"));
    EXPECT_FALSE(CDataEncryptionMgr::IsInited());
    m_app->UnInit();
}

// An import's configuration files wait whole while the set-up that opens
// their sealed values cannot be read: the start leaves both working files
// and both copies byte for byte, and its box says that the import waits and
// why; a start that can read the set-up takes the import over, its sealed
// values opened.
TEST_F(AppTest, AnImportWaitsWhileDESetupCannotBeReadAndIsTakenOverOnceItCan)
{
    ASSERT_TRUE(MakeApp().Init()); // a first start makes both working files
    m_app->UnInit();
    DestroyApp();
    ViewBroker::CDataEncryptionConfigMgr config;
    ASSERT_TRUE(config.RegenerateConfig(m_dir + "maintain/DESetup.xml"));
    ASSERT_TRUE(config.LoadConfig(m_dir + "maintain/DESetup.xml"));
    WriteFile(m_dir + "maintain/Setup.xml",
              SetupXml("2.7.0.1", {{"Item9", "imported"}, {"Item51", Seal(config.GetAESParams(), "imported-51")}}));
    const std::vector<std::string> files = {"Setup.xml", "DESetup.xml", "maintain/Setup.xml", "maintain/DESetup.xml"};
    std::map<std::string, std::string> before;
    for (const std::string &file : files)
        before[file] = ReadFile(m_dir + file);
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + "DESetup.xml"));
    m_messages.clear();
    {
        const talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        MakeApp().Init();
        m_app->UnInit();
        DestroyApp();
    }
    for (const std::string &file : files)
        EXPECT_EQ(before[file], ReadFile(m_dir + file)) << file;
    const QString why = "\"DESetup.xml\" in the program folder could not be read (Permission denied), and it is "
                        "left as it is: the values of the configuration sealed with it cannot be opened in this run.";
    const QString waits = why + " The configuration files of an import wait in maintain/ as they are, and a later "
                                "start that can read \"DESetup.xml\" takes them over.";
    EXPECT_TRUE(std::any_of(m_messages.begin(), m_messages.end(),
                            [&](const Widgetry::CWarningDlg::Message &m) { return m.strText.contains(waits); }))
        << (m_messages.empty() ? std::string("no box") : m_messages[0].strText.toStdString());

    ASSERT_TRUE(config.LoadConfig(m_dir + "DESetup.xml"));
    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    const Items merged = ReadItems(m_dir + "Setup.xml");
    EXPECT_EQ("imported", merged.at("Item9"));
    EXPECT_EQ("imported-51", Open(config.GetAESParams(), merged.at("Item51")));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/DESetup.xml"));
}
