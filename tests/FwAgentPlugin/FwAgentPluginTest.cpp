// The upgrade-server plug-in module as a host drives it: its entry points,
// the reconnection timer and the settings hub (through the UI data
// controller's settings signal), its life from Init to Uninit, and an
// unload while a report waits. The host's settings are a real settings
// object in memory; the module's periods are shortened through its test
// setting.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QPluginLoader>
#include <QPointer>

#include "DeviceManagerInterface.h"
#include "FwAgentTestSupport.h"
#include "PatchService.h"
#include "PatchServiceTest.h"
#include "PluginInterface.h"
#include "WsTransportTest.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/PublicClientController.h"
#include "zezoz/LogCapture.h"

using namespace fwagent_test;
using talvix::IAbstractUpgradeServerObserver;
typedef IAbstractUpgradeServerObserver Observer;

namespace {

typedef QObject *(*InstanceFunction)();
typedef void (*SettingsFunction)(const FwAgentPlugin::PluginSettings *);

size_t Opens()
{
    size_t n = 0;
    for (const std::string &call : CallRecorder::Texts("WsTransport"))
        n += call.find("WST_Open") != std::string::npos ? 1 : 0;
    return n;
}

class FwAgentPluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLoops();
        WsTransportTest::Reset();
        PatchServiceTest::Reset();
        CallRecorder::Clear();
        port = FreePort();
        m_folder = std::make_unique<CServerFolder>(port);
        m_host = std::make_unique<CHostSettings>(port, true);
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        m_controller->InitController(m_host.get(), nullptr);
        m_module = dlopen(FWAGENT_PLUGIN_FILE, RTLD_NOW);
        ASSERT_NE(m_module, nullptr) << dlerror();
        m_settings = reinterpret_cast<SettingsFunction>(dlsym(m_module, "FwAgentPlugin_SetSettingsForTest"));
        ASSERT_NE(m_settings, nullptr);
        const FwAgentPlugin::PluginSettings settings = FastSettings();
        m_settings(&settings);
        m_loader.setFileName(QStringLiteral(FWAGENT_PLUGIN_FILE));
        QObject *object = m_loader.instance();
        ASSERT_NE(object, nullptr) << m_loader.errorString().toStdString();
        m_plugin = static_cast<talvix::IClientManagerPluginAPI *>(object->qt_metacast(TALVIX_CLIENT_MANAGER_PLUGIN_IID));
        ASSERT_NE(m_plugin, nullptr);
    }

    void TearDown() override
    {
        ReleaseHandle();
        if (m_plugin != nullptr && m_running) {
            m_plugin->Stop();
            m_plugin->Uninit();
        }
        m_controller->UninitController();
        ViewBroker::CPublicClientController::DeleteInstance();
        StopLoops();
        PS_Release();
        const FwAgentPlugin::PluginSettings defaults;
        if (m_settings)
            m_settings(&defaults);
        if (m_module)
            dlclose(m_module);
        m_folder.reset();
        EXPECT_TRUE(WaitUntil([] { return WsTransportTest::HandleCount() == 0; }));
    }

    // The host's order: managers, Init, the manager, no database, Start.
    talvix::IAbstractUpgradeServerManager *Load()
    {
        m_plugin->SetSystemManager(m_host.get());
        m_plugin->SetLocalDataManager(nullptr);
        m_plugin->SetGroupManager(nullptr);
        EXPECT_TRUE(m_plugin->Init());
        talvix::IBaseAbstractDeviceManager *base = m_plugin->GetDeviceManager();
        EXPECT_EQ(base->GetManagerType(), 1);
        m_manager = dynamic_cast<talvix::IAbstractUpgradeServerManager *>(base);
        EXPECT_EQ(m_plugin->GetDBOperation(), nullptr);
        m_plugin->Start();
        m_running = true;
        return m_manager;
    }

    // The local session's handle, observed by m_recorder.
    talvix::IAbstractUpgradeServer *Session()
    {
        if (m_handle == nullptr) {
            std::vector<talvix::IAbstractUpgradeServer *> handles;
            m_manager->GetAllUpgradeServers(handles);
            EXPECT_EQ(handles.size(), 1u);
            m_handle = handles.empty() ? nullptr : handles[0];
            if (m_handle)
                m_handle->RegisterObserver(&m_recorder);
        }
        return m_handle;
    }
    void ReleaseHandle()
    {
        if (m_handle != nullptr) {
            m_handle->UnregisterObserverSync(&m_recorder);
            delete m_handle; // what the manager's ReleaseUpgradeServer does; the manager may be gone
            m_handle = nullptr;
        }
    }

    bool StartServer() { return PS_Init() == PS_OK && PS_Start() == PS_OK; }

    unsigned short port = 0;
    std::unique_ptr<CHostSettings> m_host;
    ViewBroker::CPublicClientController *m_controller = nullptr;
    talvix::IClientManagerPluginAPI *m_plugin = nullptr;
    talvix::IAbstractUpgradeServerManager *m_manager = nullptr;
    talvix::IAbstractUpgradeServer *m_handle = nullptr;
    CSessionRecorder m_recorder;
    bool m_running = false;

private:
    std::unique_ptr<CServerFolder> m_folder;
    void *m_module = nullptr;
    SettingsFunction m_settings = nullptr;
    QPluginLoader m_loader;
};

// The names a shared object's dynamic symbol table defines for others
// (global, weak and unique symbols), as nm -D --defined-only lists them.
std::set<std::string> DefinedDynamicSymbols(const char *file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto *header = reinterpret_cast<const Elf64_Ehdr *>(image.data());
    if (header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shoff + size_t(header->e_shnum) * sizeof(Elf64_Shdr) > image.size())
        return names;
    const auto *sections = reinterpret_cast<const Elf64_Shdr *>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        const Elf64_Shdr &table = sections[i];
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= header->e_shnum)
            continue;
        const Elf64_Shdr &strings = sections[table.sh_link];
        if (table.sh_offset + table.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size())
            return names;
        const auto *symbols = reinterpret_cast<const Elf64_Sym *>(image.data() + table.sh_offset);
        for (size_t k = 0; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym &symbol = symbols[k];
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL ||
                symbol.st_name >= strings.sh_size)
                continue;
            names.insert(image.c_str() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// Whether a shared object has a thread-local storage segment; true too
// when its program headers cannot be read.
bool HasThreadLocalStorage(const char *file)
{
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char *>(&header), sizeof header) || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || !in.seekg(static_cast<std::streamoff>(header.e_phoff)))
        return true;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!in.read(reinterpret_cast<char *>(&segment), sizeof segment) || segment.p_type == PT_TLS)
            return true;
    }
    return false;
}

} // namespace

// The host loads the module with dlopen: a thread-local variable of it would
// live in a block that glibc allocates at a thread's first use, and GCC 12's
// ThreadSanitizer guesses such a block's size from the bytes before it (a
// layout of older glibc). Now and then it reads a neighbour's pointer there
// and ends the process trying to shadow hundreds of terabytes.
TEST(FwAgentPluginModule, KeepsNoThreadLocalStorage)
{
    EXPECT_FALSE(HasThreadLocalStorage(SHIPPED_FWAGENT_PLUGIN_FILE));
    EXPECT_FALSE(HasThreadLocalStorage(FWAGENT_PLUGIN_FILE));
}

TEST(FwAgentPluginModule, ExportsOnlyThePluginEntryPoints)
{
    const std::set<std::string> entryPoints = {"qt_plugin_instance", "qt_plugin_query_metadata"};
    EXPECT_EQ(DefinedDynamicSymbols(SHIPPED_FWAGENT_PLUGIN_FILE), entryPoints);
    // The tests' build adds its setting and nothing else.
    std::set<std::string> forTests = entryPoints;
    forTests.insert("FwAgentPlugin_SetSettingsForTest");
    EXPECT_EQ(DefinedDynamicSymbols(FWAGENT_PLUGIN_FILE), forTests);
}

TEST_F(FwAgentPluginTest, EntryPointsAndFixedAnswers)
{
    auto instance = reinterpret_cast<InstanceFunction>(dlsym(dlopen(FWAGENT_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD),
                                                             "qt_plugin_instance"));
    ASSERT_NE(instance, nullptr);
    QPointer<QObject> object(instance());
    ASSERT_FALSE(object.isNull());
    EXPECT_EQ(instance(), object.data());
    EXPECT_STREQ(object->metaObject()->className(), "FwAgentPlugin::CFwAgentPlugin");
    auto *api = static_cast<talvix::IClientManagerPluginAPI *>(object->qt_metacast("IClientManagerPluginAPI"));
    EXPECT_EQ(api, m_plugin);
    EXPECT_EQ(object->qt_metacast("com.talvix.IClientManagerPluginAPI/1.1.3"), static_cast<void *>(m_plugin));
    EXPECT_EQ(object->qt_metacast("FwAgentPlugin::CFwAgentPlugin"), static_cast<void *>(object.data()));
    EXPECT_EQ(object->qt_metacast("talvix::IClientAppPluginAPI"), nullptr);
    EXPECT_EQ(m_plugin->GetPluginName(), "FwAgentPlugin");
    EXPECT_EQ(m_plugin->GetDBOperation(), nullptr);
    EXPECT_EQ(m_plugin->GetAuxiliaryObject(), nullptr);

    // Deleted, the next call makes a new one.
    delete object.data();
    EXPECT_TRUE(object.isNull());
    QPointer<QObject> again(instance());
    ASSERT_FALSE(again.isNull());
    EXPECT_NE(again->qt_metacast("IClientManagerPluginAPI"), nullptr);
    m_plugin = nullptr; // the loader's object is gone with it
}

TEST_F(FwAgentPluginTest, TheSettingsHubFollowsTheHostsFlagAndPort)
{
    ASSERT_TRUE(StartServer());
    // Flag off: the first pass of Start connects nothing.
    m_host->config.SetEnableDeviceAutoUpgrade(false);
    Load();
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(Opens(), 0u);
    Pump(300); // a few timer periods: nothing either
    EXPECT_EQ(Opens(), 0u);

    // Turned on: connected at once, through the hub. (Each change's signal
    // is emitted on the notify loop; waiting for that loop first keeps the
    // hand-over to this thread visible to thread checkers, which do not see
    // inside Qt.)
    m_host->Change(port, true);
    FlushNotify();
    ASSERT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged));
    EXPECT_TRUE(m_handle->IsConnected());

    // The same values again: nothing happens.
    m_recorder.Clear();
    const size_t opens = Opens();
    m_host->Change(port, true);
    FlushNotify();
    Pump(200);
    EXPECT_EQ(Opens(), opens);
    EXPECT_TRUE(m_recorder.Codes().empty());

    // Another port: the session moves (EndpointChanged), closes and, with
    // the flag on, opens anew there (nothing listens: ConnectFailed).
    const unsigned short other = FreePort();
    m_host->Change(other, true);
    FlushNotify();
    ASSERT_TRUE(m_recorder.WaitFor(Observer::ConnectFailed));
    const auto records = m_recorder.Records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].Code, Observer::EndpointChanged);
    EXPECT_EQ(records[0].Endpoint.Port, other);
    EXPECT_EQ(records[0].Endpoint.Address, "127.0.0.1");
    EXPECT_EQ(records[1].Code, Observer::Closed);
    EXPECT_EQ(records[2].Code, Observer::ConnectFailed);
    EXPECT_EQ(m_handle->GetPort(), other);

    // Back to the server's port with the flag off: moved and closed only.
    m_recorder.Clear();
    m_host->Change(port, false);
    FlushNotify();
    ASSERT_TRUE(m_recorder.WaitFor(Observer::Closed));
    Pump(200);
    EXPECT_EQ(m_recorder.Codes(), (std::vector<int>{Observer::EndpointChanged, Observer::Closed}));
    EXPECT_FALSE(m_handle->IsConnected());
}

TEST_F(FwAgentPluginTest, LifeFromInitToUninitAndAgain)
{
    ASSERT_TRUE(StartServer());
    Load();
    // The first pass of Start connects the local session; the timer
    // reconnects it after the server closed it.
    ASSERT_NE(Session(), nullptr);
    ASSERT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged));
    const std::string firstId = m_handle->GetId();
    EXPECT_TRUE(m_plugin->Init()) << "a second Init";
    std::vector<talvix::UpgradeServerInfo> infos;
    m_manager->GetAllUpgradeServerInfos(infos);
    EXPECT_EQ(infos.size(), 1u) << "a second Init makes no second session";
    PS_Stop();
    ASSERT_TRUE(m_recorder.WaitFor(Observer::Closed));
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged, 2));

    // Stop and Uninit: no timer, no session in the registry; the handle kept
    // still answers, and the stopped worker loop refuses its posts.
    m_plugin->Stop();
    m_plugin->Uninit();
    m_running = false;
    EXPECT_EQ(m_handle->GetId(), firstId);
    EXPECT_EQ(m_handle->GetName(), "127.0.0.1");
    EXPECT_EQ(m_handle->GetPort(), port);
    std::vector<std::string> guids = {"G"};
    EXPECT_FALSE(m_handle->PostDelDevices(guids));
    ReleaseHandle();
    EXPECT_TRUE(WaitUntil([] { return WsTransportTest::HandleCount() == 0; })) << "the session went";
    const size_t opens = Opens();
    Pump(300);
    EXPECT_EQ(Opens(), opens) << "no timer runs";

    // A later Init: a new local session with a new id.
    m_recorder.Clear();
    Load();
    ASSERT_NE(Session(), nullptr);
    EXPECT_NE(m_handle->GetId(), firstId);
    EXPECT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged));
}

TEST_F(FwAgentPluginTest, UnloadWhileAReportWaitsReturns)
{
    // A server that never answers the key request, and a wait far longer
    // than any test: only Uninit ends it.
    CRawServer raw(port);
    FwAgentPlugin::PluginSettings settings = FastSettings();
    settings.keyWaitMs = 24 * 3600 * 1000;
    void *module = dlopen(FWAGENT_PLUGIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    reinterpret_cast<SettingsFunction>(dlsym(module, "FwAgentPlugin_SetSettingsForTest"))(&settings);
    dlclose(module);
    auto capture = Zezoz::CCaptureAppender::Attach();
    Load();
    ASSERT_NE(Session(), nullptr);
    ASSERT_TRUE(m_recorder.WaitFor(Observer::Connected));
    std::vector<talvix::UpgradeDeviceInfo> devices = {Device("G1", "a", "admin", "Pw-Unload")};
    ASSERT_TRUE(m_handle->PostAddDevices(devices));
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string &text : raw.Texts())
            if (text.find("EXCHANGE_PUBLICKEY") != std::string::npos)
                return true;
        return false;
    }));
    m_plugin->Stop();
    m_plugin->Uninit();
    m_running = false;
    bool logged = false;
    for (const Zezoz::CCapturedLogEvent &e : capture->Events())
        logged = logged || e.message == "No key agreed with the upgrade server: 1 devices not reported.";
    EXPECT_TRUE(logged);
    for (const std::string &text : raw.Texts())
        EXPECT_EQ(text.find("NOTIFY_DEVICE_ADD"), std::string::npos);
    capture->Detach();
}
