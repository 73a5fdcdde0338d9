// The upgrade-server plug-in end to end, as the program runs it: a program
// folder of the test's own with the shipped plug-in list, both real
// plug-ins loaded by the plug-in host, the UI data controller made and
// initialised the way the plug-in step of the start-up does, the settings'
// upgrade-server port and "ServerConfg.xml" on a port of the test's own,
// and the stand-in upgrade server started through its exports. Devices of
// the device plug-in reach the server with their credentials; the server's
// posts reach the controller; the session survives the server's restarts,
// broken links and bad frames; the log carries no secret.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <log4cxx/logger.h>

#include "BaseDBConn.h"
#include "DeviceManagerDelegate.h"
#include "FwAgentTestSupport.h"
#include "GroupManagerDelegate.h"
#include "HubFixture.h"
#include "InterfaceSet.h"
#include "LocalDataManagerDelegate.h"
#include "PatchService.h"
#include "PatchServiceTest.h"
#include "PluginManager.h"
#include "SystemManager.h"
#include "SystemManagerDelegate.h"
#include "WsTransportTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"
#include "viewbroker/PublicClientController.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;

namespace {

const char kPassword[] = "Simulated#2024";
const char kWarehouse[] = "192.0.2.13";
const char kFrontGate[] = "192.0.2.11";

CPluginManager *PM() { return Zezoz::CSingleton<CPluginManager>::Instance(); }
CInterfaceSet *Interfaces() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }
CSystemConfig *Settings() { return Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig(); }
ViewBroker::CPublicClientController *Controller() { return ViewBroker::CPublicClientController::Instance(); }

bool Kept(const std::string &guid, const std::string &address)
{
    for (const PatchServiceTest::Device &d : PatchServiceTest::Devices())
        if (d.Guid == guid && d.Address == address && d.Port == 8000 && d.UserName == "admin" &&
            d.Password == kPassword)
            return true;
    return false;
}

class FwAgentEndToEndTest : public test::HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *db : {"Local", "System"})
            ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase(db));
        ASSERT_NO_FATAL_FAILURE(m_folder.ShipPlugins(TALVIX_PLUGIN_LIST, {DEVICE_PLUGIN_FILE, FWAGENT_PLUGIN_FILE},
                                                     DEVICEPLUGIN_SCHEMA));
        port = fwagent_test::FreePort();
        std::ofstream(m_dir + "ServerConfg.xml")
            << "<ServerConfig><WebSocketPort>" << port << "</WebSocketPort></ServerConfig>\n";
        DevlinkTest::Reset();
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE));
        WsTransportTest::Reset();
        PatchServiceTest::Reset();
        CallRecorder::Clear();
        m_capture = Zezoz::CCaptureAppender::Attach();
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getTrace());

        // The settings: the upgrade server on the test's port, on.
        Zezoz::CSingleton<CSystemManager>::Instance()->Load();
        Settings()->SetUpgradeServerPort(port);
        Settings()->SetEnableDeviceAutoUpgrade(true);
        Settings()->Save();
        // The module the host will load, with its periods shortened.
        m_module = dlopen((m_dir + "plugins/libFwAgentPlugin.so").c_str(), RTLD_NOW);
        ASSERT_NE(m_module, nullptr) << dlerror();
        FwAgentPlugin::PluginSettings settings = fwagent_test::FastSettings();
        reinterpret_cast<void (*)(const FwAgentPlugin::PluginSettings *)>(
            dlsym(m_module, "FwAgentPlugin_SetSettingsForTest"))(&settings);
        ASSERT_EQ(PS_Init(), PS_OK);
        ASSERT_EQ(PS_Start(), PS_OK);
    }

    void TearDown() override
    {
        if (m_loaded) {
            PumpReports();
            // The shut-down's order: managers given back, plug-ins released,
            // the controller's settings observer last.
            Controller()->UnitManager();
            PM()->Uninit();
            Controller()->UninitController();
            ViewBroker::CPublicClientController::DeleteInstance();
        }
        Zezoz::CSingleton<CPluginManager>::DestroyInstanceForTest();
        PS_Release();
        if (m_module) {
            const FwAgentPlugin::PluginSettings defaults;
            reinterpret_cast<void (*)(const FwAgentPlugin::PluginSettings *)>(
                dlsym(m_module, "FwAgentPlugin_SetSettingsForTest"))(&defaults);
            dlclose(m_module);
        }
        Zezoz::CSingleton<CSystemManager>::Instance()->Unload();
        Zezoz::CSingleton<CSystemDBConn>::DestroyInstanceForTest();
        if (m_capture)
            m_capture->Detach();
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getDebug());
        HubTest::TearDown();
        DevlinkTest::Reset();
        EXPECT_TRUE(fwagent_test::WaitUntil([] { return WsTransportTest::HandleCount() == 0; }));
    }

    // The plug-in step of the start-up: the controller made and given the
    // delegates, the plug-ins loaded, the controller given the managers.
    void Load()
    {
        ViewBroker::CPublicClientController::CreateInstance();
        Controller()->InitController(&m_systemManager, &m_localDataManager);
        PM()->Init();
        m_devices = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(Interfaces()->GetDeviceManager());
        ASSERT_NE(m_devices, nullptr);
        ASSERT_NE(Interfaces()->GetUpgradeServerManager(), nullptr);
        Controller()->InitManager(Interfaces()->GetDeviceManager(), Interfaces()->GetUpgradeServerManager(),
                                  &m_groupManager);
        m_loaded = true;
    }

    // Waits, pumping this (the GUI) thread, for the server to have agreed
    // count key exchanges.
    bool WaitForKeys(size_t count)
    {
        // A generous bound: the first exchange follows the plug-ins' load and
        // the session's set-up, slow on a loaded two-core machine.
        return fwagent_test::WaitUntil([&] { return PatchServiceTest::KeyExchanges().size() >= count; });
    }

    // Lets the device plug-in's reports arrive and delivers what they queued
    // for this (the GUI) thread, until nothing is left: the entity model's
    // share of a report is delivered before this thread pumps freely, so the
    // hand-over stays visible to thread checkers.
    void PumpReports()
    {
        do {
            m_devices->WaitForReports();
            FlushNotifications();
        } while (DeliverQueuedCalls() > 0);
    }

    StrGUID Add(const std::string &address)
    {
        DevicePlugin::DeviceLoginParam param;
        param.address = address;
        param.port = 8000;
        param.user = "admin";
        param.password = kPassword;
        StrGUID guid;
        Zezoz::ErrorCode error;
        EXPECT_TRUE(m_devices->AddDevice(param, guid, error)) << error.module << "-" << error.code;
        PumpReports();
        return guid;
    }

    void ExpectNoSecretLogged(const std::vector<std::string> &secrets)
    {
        // Base64 runs (tokens, keys, credentials) and long hex runs (public
        // keys) never stand in a line.
        const std::regex base64("[A-Za-z0-9+/]{20,}={1,2}");
        const std::regex hex("[0-9A-Fa-f]{100,}");
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events()) {
            EXPECT_FALSE(std::regex_search(e.message, base64)) << e.message;
            EXPECT_FALSE(std::regex_search(e.message, hex)) << e.message;
            for (const std::string &secret : secrets)
                EXPECT_EQ(e.message.find(secret), std::string::npos) << e.message;
        }
    }

    unsigned short port = 0;
    DevicePlugin::CDeviceManagerDelegate *m_devices = nullptr;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;

private:
    CSystemManagerDelegate m_systemManager;
    CLocalDataManagerDelegate m_localDataManager;
    CGroupManagerDeletage m_groupManager;
    void *m_module = nullptr;
    bool m_loaded = false;
};

} // namespace

TEST_F(FwAgentEndToEndTest, DevicesReachTheServerAndTheSessionSurvivesItsTroubles)
{
    // A device kept before the plug-ins load is reported once the key stands.
    Load();
    const StrGUID warehouse = Add(kWarehouse);
    ASSERT_TRUE(WaitForKeys(1));
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return Kept(warehouse, kWarehouse); }));
    ASSERT_EQ(Controller()->GetSessionIdsForTest().size(), 1u);

    // Added and removed through the device plug-in: the server follows.
    const StrGUID gate = Add(kFrontGate);
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return Kept(gate, kFrontGate); }));
    Zezoz::ErrorCode error;
    ASSERT_TRUE(m_devices->RemoveDevice(warehouse, error));
    PumpReports();
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return !PatchServiceTest::DeletedGuids().empty(); }));
    EXPECT_EQ(PatchServiceTest::DeletedGuids(), std::vector<std::string>{warehouse});

    // The server's posts reach the controller.
    fwagent::DeviceUpdateInfosPost offers;
    offers.Items.push_back(std::make_shared<fwagent::DeviceUpdateInfo>());
    offers.Items[0]->Guid = gate;
    offers.Items[0]->UpdatePackageVersion = "V5.7";
    EXPECT_EQ(PatchServiceTest::PostDeviceNeedUpdate(offers), 1);
    fwagent::NotifyDevUpdateStates states;
    states.Items.push_back(std::make_shared<fwagent::DevUpdateState>());
    states.Items[0]->Guid = gate;
    states.Items[0]->Progress = 60;
    EXPECT_EQ(PatchServiceTest::PostUpdateStatus(states), 1);
    ASSERT_TRUE(fwagent_test::WaitUntil([] {
        return Controller()->GetUpdateInfosForTest().size() == 1 && Controller()->GetUpdateStatesForTest().size() == 1;
    }));
    EXPECT_EQ(Controller()->GetUpdateInfosForTest()[0].UpdatePackageVersion, "V5.7");
    EXPECT_EQ(Controller()->GetUpdateStatesForTest()[0].Progress, 60);

    // An upgrade request reaches the server.
    IAbstractUpgradeServerManager *manager = Interfaces()->GetUpgradeServerManager();
    std::vector<IAbstractUpgradeServer *> handles;
    manager->GetAllUpgradeServers(handles);
    ASSERT_EQ(handles.size(), 1u);
    std::vector<UpgradeRequestInfo> requests(1);
    requests[0].Guid = gate;
    requests[0].UpdatePackageName = "fw.bin";
    EXPECT_TRUE(handles[0]->PostSetDeviceUpdate(requests));
    ASSERT_TRUE(fwagent_test::WaitUntil([] { return PatchServiceTest::UpdateRequests().size() == 1; }));
    EXPECT_EQ(PatchServiceTest::UpdateRequests()[0].Guid, gate);

    // Restarts: a clean stop and a dropped link. Each time the session is
    // connected again, agrees a new key and the list is reported again.
    std::vector<PatchServiceTest::KeyExchange> exchanges = PatchServiceTest::KeyExchanges();
    for (const char *trouble : {"clean stop", "dropped link", "oversized frame"}) {
        SCOPED_TRACE(trouble);
        PatchServiceTest::Reset(); // forget the devices kept
        const std::string trouble_ = trouble;
        if (trouble_ == "clean stop") {
            EXPECT_EQ(PS_Stop(), PS_OK);
            ASSERT_EQ(PS_Start(), PS_OK);
        } else if (trouble_ == "dropped link") {
            EXPECT_EQ(PatchServiceTest::DropConnections(), 1);
        } else {
            EXPECT_EQ(PatchServiceTest::SendRawText(std::string(5 * 1024 * 1024, 'a')), 1);
        }
        ASSERT_TRUE(WaitForKeys(1));
        ASSERT_TRUE(fwagent_test::WaitUntil([&] { return Kept(gate, kFrontGate); }));
        EXPECT_EQ(PatchServiceTest::Devices().size(), 1u);
        const PatchServiceTest::KeyExchange now = PatchServiceTest::KeyExchanges().back();
        for (const PatchServiceTest::KeyExchange &before : exchanges) {
            EXPECT_NE(now.SecuSID, before.SecuSID);
            EXPECT_NE(now.PublicKey, before.PublicKey);
        }
        exchanges.push_back(now);
    }

    // Malformed and binary frames and a refused exchange: nothing breaks,
    // the session goes on (and reports nothing without a key).
    EXPECT_EQ(PatchServiceTest::SendRawText("<Message><Type>POST"), 1);
    EXPECT_EQ(PatchServiceTest::SendRawBinary(std::string(32, '\x01')), 1);
    PatchServiceTest::Reset();
    PatchServiceTest::ScriptKeyAnswer(0, 10004);
    EXPECT_EQ(PatchServiceTest::DropConnections(), 1);
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return !handles[0]->IsExchangeAllowed(); }));
    EXPECT_TRUE(PatchServiceTest::Devices().empty());
    EXPECT_TRUE(handles[0]->IsConnected());
    EXPECT_EQ(PatchServiceTest::DropConnections(), 1);
    ASSERT_TRUE(WaitForKeys(1));
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return Kept(gate, kFrontGate); }));
    EXPECT_TRUE(handles[0]->IsExchangeAllowed());

    // The settings: the flag off closes the session, on connects it again.
    // (The settings signal comes from the notify loop: that loop first, so
    // that the hand-over stays visible to thread checkers.)
    const size_t keys = PatchServiceTest::KeyExchanges().size();
    Settings()->SetEnableDeviceAutoUpgrade(false);
    Settings()->Save();
    FlushNotifications();
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return !handles[0]->IsConnected(); }));
    ASSERT_TRUE(fwagent_test::WaitUntil([] { return PatchServiceTest::ConnectionCount() == 0; }));
    Settings()->SetEnableDeviceAutoUpgrade(true);
    Settings()->Save();
    FlushNotifications();
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return handles[0]->IsConnected(); }));
    ASSERT_TRUE(WaitForKeys(keys + 1));
    manager->ReleaseUpgradeServer(handles[0]);

    // The controller given the managers again while the session stands:
    // the list goes at once.
    Controller()->UnitManager();
    EXPECT_TRUE(Controller()->GetSessionIdsForTest().empty());
    PatchServiceTest::Reset();
    Controller()->InitManager(Interfaces()->GetDeviceManager(), manager, nullptr);
    ASSERT_TRUE(fwagent_test::WaitUntil([&] { return Kept(gate, kFrontGate); }));
    EXPECT_EQ(Controller()->GetSessionIdsForTest().size(), 1u);

    std::vector<std::string> secrets = {kPassword};
    for (const PatchServiceTest::KeyExchange &e : exchanges)
        secrets.push_back(e.PublicKey);
    ExpectNoSecretLogged(secrets);
}
