// Sessions, handles, the registry and the manager against the stand-in
// upgrade server (started through its exports, on a port of the test's own)
// and, where a server must misbehave, a raw peer of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <log4cxx/logger.h>

#include "DhKeyAgreement.h"
#include "FwAgentTestSupport.h"
#include "PatchService.h"
#include "PatchServiceTest.h"
#include "PluginHostContext.h"
#include "PluginLife.h"
#include "PluginLog.h"
#include "UpgradeProtocol.h"
#include "UpgradeServer.h"
#include "UpgradeServerHandle.h"
#include "UpgradeServerManager.h"
#include "UpgradeServerRegistry.h"
#include "UpgradeServerTasks.h"
#include "WsTransportTest.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/Error.h"
#include "zezoz/GuidUtil.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace fwagent_test;
using FwAgentPlugin::CUpgradeServer;
using FwAgentPlugin::CUpgradeServerHandle;
using FwAgentPlugin::CUpgradeServerManager;
using FwAgentPlugin::CUpgradeServerRegistry;
using FwAgentPlugin::UpgradeServerRef;
using talvix::IAbstractUpgradeServerObserver;
typedef IAbstractUpgradeServerObserver Observer;

namespace {

CUpgradeServerRegistry *Registry()
{
    return CUpgradeServerRegistry::Instance();
}

talvix::EndpointInfo Endpoint(unsigned short port, const std::string &address = "127.0.0.1")
{
    talvix::EndpointInfo endpoint;
    endpoint.Address = address;
    endpoint.Port = port;
    return endpoint;
}

// Messages handed to the transport so far.
size_t Sends()
{
    const std::vector<std::string> calls = CallRecorder::Texts("WsTransport");
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [](const std::string &t) { return t.find("WST_Send") != std::string::npos; }));
}

// The answer a server gives to a key request: its own key pair on the
// request's group, or a public key of its choosing.
std::string KeyAnswer(const std::string &request, const std::string &publicKey = std::string())
{
    auto *protocol = fwagent::CUpgradeProtocol::GetInstance();
    const auto asked = protocol->ParseUpgradeMessage(request);
    const auto body = asked ? std::dynamic_pointer_cast<fwagent::DHShareKeyReq>(asked->Msg.Pack) : nullptr;
    if (!body)
        return std::string();
    auto keys = std::make_shared<fwagent::DHShareKeyRsp>();
    keys->SecuSID = Zezoz::GuidUtil::CreateGuid();
    keys->PublicKey = publicKey;
    if (publicKey.empty()) {
        fwagent::CDhKeyAgreement dh;
        std::string priv;
        dh.GenerateLocalKeyFrom(body->P, body->G, keys->PublicKey, priv);
    }
    fwagent::UpgradeMessage answer;
    answer.Type = fwagent::kMessageRsp;
    answer.Command = fwagent::kExchangePublicKey;
    answer.Msg.Sequence = asked->Msg.Sequence;
    answer.Msg.Type = "RSP";
    answer.Msg.Command = "EXCHANGE_PUBLICKEY";
    answer.Msg.Pack = keys;
    return answer.MessageToXml();
}

class UpgradeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FwAgentPlugin::SetPluginSettings(FastSettings());
        StartLoops();
        FwAgentPlugin::CPluginLife::Instance().Begin();
        ASSERT_TRUE(FwAgentPlugin::SharedKeyAgreement().SetGroupParameters());
        port = FreePort();
        m_host = std::make_unique<CHostSettings>(port, true);
        FwAgentPlugin::CPluginHostContext::Instance()->SetSystemManager(m_host.get());
        m_folder = std::make_unique<CServerFolder>(port);
        PatchServiceTest::Reset();
        WsTransportTest::Reset();
        CallRecorder::Clear();
        m_capture = Zezoz::CCaptureAppender::Attach();
        for (const char *logger : {FwAgentPlugin::kLogger, FwAgentPlugin::kWebSocketLogger})
            log4cxx::Logger::getLogger(logger)->setLevel(log4cxx::Level::getTrace());
    }

    void TearDown() override
    {
        m_sessions.clear();
        Registry()->Stop();
        StopLoops();
        PS_Release();
        FwAgentPlugin::CPluginHostContext::Instance()->Reset();
        m_folder.reset();
        m_capture->Detach();
        EXPECT_TRUE(WaitUntil([] { return WsTransportTest::HandleCount() == 0; }));
        // Nothing secret reached the log: no credential, token or key.
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            for (const std::string &secret : m_secrets)
                EXPECT_EQ(e.message.find(secret), std::string::npos) << e.message;
        FwAgentPlugin::SetPluginSettings(FwAgentPlugin::PluginSettings());
    }

    bool StartServer() { return PS_Init() == PS_OK && PS_Start() == PS_OK; }

    // Reports 1001 devices as the program does: the whole list after each
    // new key, so that pages lost with a link (scripted, or a pong late on a
    // loaded machine) go again under the next one. Checks what the server
    // took: under each key the list's first pages of 500, in order, with no
    // page left out; under one key the whole list. dropped: the link was
    // scripted to go after the first page.
    void ReportLongList(bool dropped)
    {
        std::vector<talvix::UpgradeDeviceInfo> devices;
        std::vector<std::vector<std::string>> pages(3);
        for (int i = 0; i < 1001; ++i) {
            const std::string guid = "G" + std::to_string(i);
            devices.push_back(Device(guid, "D", "user" + std::to_string(i), "pw" + std::to_string(i)));
            pages[static_cast<size_t>(i / 500)].push_back(guid);
        }
        ASSERT_TRUE(StartServer());
        UpgradeServerRef session = Session(port);
        CUpgradeServerHandle handle(session);
        m_recorder.SetHook([&](const Observer::Param &p) {
            if (p.Code == Observer::KeyExchanged) {
                std::vector<talvix::UpgradeDeviceInfo> copy(devices);
                EXPECT_TRUE(handle.PostAddDevices(copy));
            }
        });
        ASSERT_TRUE(session->Connect());
        // The pages each key took, in order of arrival.
        const auto byKey = [] {
            std::map<std::string, std::vector<std::vector<std::string>>> taken;
            for (const PatchServiceTest::DeviceReport &report : PatchServiceTest::DeviceReports())
                taken[report.ServerSecuSID].push_back(report.Guids);
            return taken;
        };
        // A page of 500 takes the server seconds under a sanitizer on a
        // loaded machine: the bound is generous, only the failure case.
        const bool whole = WaitUntil(
            [&] {
                for (const auto &key : byKey())
                    if (key.second == pages)
                        return true;
                return false;
            },
            180000);
        // No notification reaches the hook (and the handle) from now on.
        session->UnregisterObserverSync(&m_recorder);
        m_recorder.SetHook(nullptr);
        EXPECT_TRUE(whole) << "no key took the whole list";
        const auto taken = byKey();
        for (const auto &key : taken) {
            SCOPED_TRACE("key " + key.first);
            ASSERT_LE(key.second.size(), pages.size());
            for (size_t i = 0; i < key.second.size(); ++i)
                EXPECT_EQ(key.second[i], pages[i]) << "page " << i;
        }
        if (dropped) {
            // The key agreed first took the first page only; its link went.
            const auto exchanges = PatchServiceTest::KeyExchanges();
            ASSERT_GE(exchanges.size(), 2u);
            const auto first = taken.find(exchanges[0].ServerSecuSID);
            ASSERT_NE(first, taken.end());
            EXPECT_EQ(first->second, std::vector<std::vector<std::string>>{pages[0]});
        }
        // The server keeps every device once, in list order, with the
        // credentials it decrypted under the data key of its page.
        const auto kept = PatchServiceTest::Devices();
        ASSERT_EQ(kept.size(), devices.size());
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i].Guid, devices[i].Guid);
        EXPECT_EQ(kept[1000].UserName, "user1000");
        EXPECT_EQ(kept[1000].Password, "pw1000");
        EXPECT_EQ(kept[499].Password, "pw499");
    }

    // A session of the test's own, observed by m_recorder.
    UpgradeServerRef Session(unsigned short sessionPort, bool enabled = true)
    {
        UpgradeServerRef session(new CUpgradeServer(Zezoz::GuidUtil::CreateGuid(), "local", Endpoint(sessionPort), enabled));
        session->RegisterObserver(&m_recorder);
        m_sessions.push_back(session);
        return session;
    }

    // Connects and waits for the key.
    void ConnectWithKey(const UpgradeServerRef &session)
    {
        ASSERT_TRUE(session->Connect());
        ASSERT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged));
    }

    bool Logged(const std::string &message)
    {
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            if (e.message == message)
                return true;
        return false;
    }
    bool WaitLogged(const std::string &message)
    {
        return WaitUntil([&] { return Logged(message); });
    }

    unsigned short port = 0;
    CSessionRecorder m_recorder;
    std::vector<std::string> m_secrets;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;

private:
    std::unique_ptr<CHostSettings> m_host;
    std::unique_ptr<CServerFolder> m_folder;
    std::vector<UpgradeServerRef> m_sessions;
};

} // namespace

TEST_F(UpgradeServerTest, KeysAreAgreedAndReportsReachTheServer)
{
    ASSERT_TRUE(StartServer());
    UpgradeServerRef session = Session(port);
    CUpgradeServerHandle handle(session);
    // A report posted as the connection stands waits for the key answer
    // and goes once it has come.
    std::vector<talvix::UpgradeDeviceInfo> devices = {Device("G1", "Entr\xC3\xA9" "e", "admin", "Secret-1&<x>"),
                                                      Device("G2", "Yard", "operator", "")};
    m_secrets = {"Secret-1&<x>"};
    m_recorder.SetHook([&](const Observer::Param &p) {
        if (p.Code == Observer::Connected) {
            EXPECT_TRUE(handle.PostAddDevices(devices));
        }
    });
    ConnectWithKey(session);
    EXPECT_TRUE(session->IsConnected());
    EXPECT_TRUE(handle.IsConnected());
    EXPECT_TRUE(handle.IsExchangeAllowed());
    ASSERT_TRUE(WaitUntil([] { return PatchServiceTest::Devices().size() == 2; }));
    const auto kept = PatchServiceTest::Devices();
    EXPECT_EQ(kept[0].Guid, "G1");
    EXPECT_EQ(kept[0].Name, "Entr\xC3\xA9" "e");
    EXPECT_EQ(kept[0].UserName, "admin");
    EXPECT_EQ(kept[0].Password, "Secret-1&<x>");
    EXPECT_EQ(kept[0].Address, "192.0.2.64");
    EXPECT_EQ(kept[0].Port, 8000);
    EXPECT_EQ(kept[1].UserName, "operator");
    EXPECT_EQ(kept[1].Password, "");
    EXPECT_EQ(m_recorder.Codes(), (std::vector<int>{Observer::Connected, Observer::KeyExchanged}));
    for (const Observer::Param &p : m_recorder.Records())
        EXPECT_EQ(p.ServerId, session->GetId());

    // Deletions and upgrade requests; an empty deletion sends nothing.
    const size_t sendsBefore = Sends();
    std::vector<std::string> none;
    EXPECT_TRUE(handle.PostDelDevices(none));
    std::vector<std::string> gone = {"G2"};
    EXPECT_TRUE(handle.PostDelDevices(gone));
    std::vector<talvix::UpgradeRequestInfo> requests(1);
    requests[0].Guid = "G1";
    requests[0].UpdatePackageName = "fw.bin";
    requests[0].UpdatePackagPath = "/packages/fw.bin";
    EXPECT_TRUE(handle.PostSetDeviceUpdate(requests));
    ASSERT_TRUE(WaitUntil([] { return PatchServiceTest::UpdateRequests().size() == 1; }));
    EXPECT_EQ(PatchServiceTest::DeletedGuids(), std::vector<std::string>{"G2"});
    EXPECT_EQ(PatchServiceTest::UpdateRequests()[0].UpdatePackagPath, "/packages/fw.bin");
    EXPECT_EQ(Sends(), sendsBefore + 2);

    // The server's posts reach the observers; a post without entries does not.
    fwagent::DeviceUpdateInfosPost offers;
    EXPECT_EQ(PatchServiceTest::PostDeviceNeedUpdate(offers), 1);
    offers.Items.push_back(std::make_shared<fwagent::DeviceUpdateInfo>());
    offers.Items[0]->Guid = "G1";
    offers.Items[0]->ID = 9;
    offers.Items[0]->UpdatePackageVersion = "V5.7";
    offers.Items[0]->History.FirmwareVersion = "V5.5";
    offers.Items[0]->History.Language = 2;
    EXPECT_EQ(PatchServiceTest::PostDeviceNeedUpdate(offers), 1);
    fwagent::NotifyDevUpdateStates states;
    states.Items.push_back(std::make_shared<fwagent::DevUpdateState>());
    states.Items[0]->Guid = "G1";
    states.Items[0]->Progress = 40;
    states.Items[0]->State = 1;
    EXPECT_EQ(PatchServiceTest::PostUpdateStatus(states), 1);
    ASSERT_TRUE(m_recorder.WaitFor(Observer::UpdateStatesReceived));
    const auto records = m_recorder.Records();
    EXPECT_EQ(m_recorder.Codes(), (std::vector<int>{Observer::Connected, Observer::KeyExchanged,
                                                    Observer::UpdateInfosReceived, Observer::UpdateStatesReceived}));
    ASSERT_EQ(records[2].UpdateInfos.size(), 1u);
    EXPECT_EQ(records[2].UpdateInfos[0].Guid, "G1");
    EXPECT_EQ(records[2].UpdateInfos[0].UpdatePackageVersion, "V5.7");
    EXPECT_EQ(records[2].UpdateInfos[0].FirmwareVersion, "V5.5");
    EXPECT_EQ(records[2].UpdateInfos[0].Language, 2);
    ASSERT_EQ(records[3].UpdateStates.size(), 1u);
    EXPECT_EQ(records[3].UpdateStates[0].Progress, 40);
    EXPECT_EQ(records[3].UpdateStates[0].State, 1);
    // The received texts are traced by command, sequence and length only.
    const std::vector<Zezoz::CCapturedLogEvent> events = m_capture->Events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Zezoz::CCapturedLogEvent &e) {
        return e.message.rfind("IWebSocketClientObserver::TextMsg : [ Command: NOTIFY_DEVICE_NEEDUPDATE, Sequence: ",
                               0) == 0;
    }));

    session->Disconnect();
    ASSERT_TRUE(m_recorder.WaitFor(Observer::Closed));
    EXPECT_FALSE(handle.IsConnected());
}

TEST_F(UpgradeServerTest, LongListsGoInPagesOfFiveHundred)
{
    ReportLongList(false);
}

TEST_F(UpgradeServerTest, ALinkLostInTheMiddleOfALongListLosesNoDevice)
{
    PatchServiceTest::ScriptDropAfterReport();
    ReportLongList(true);
}

// What each kind of key answer does; credentials go out only under a key
// agreed on the connection that stands.
TEST_F(UpgradeServerTest, KeyAnswersDecideWhetherReportsGo)
{
    enum Server { kStandIn, kRaw };
    struct Case
    {
        const char *name;
        Server server;
        std::function<void()> script;                        // stand-in server
        std::function<std::string(const std::string &)> answer; // raw peer: the answer to a key request
        std::vector<int> codes;                              // after the connection
        bool allowed;
        const char *logLine;
    };
    const std::vector<Case> cases = {
        {"refused exchange (10004)", kStandIn, [] { PatchServiceTest::ScriptKeyAnswer(0, 10004); }, nullptr,
         {Observer::Connected, Observer::ExchangeRefused}, false, nullptr},
        {"another error code is only logged", kStandIn, [] { PatchServiceTest::ScriptKeyAnswer(3, 10003); }, nullptr,
         {Observer::Connected}, true, "Failt to EXCHANGE_PUBLICKEY. Error Code: [10003]."},
        {"a server key that cannot be used", kRaw, nullptr,
         [](const std::string &request) { return KeyAnswer(request, "01"); }, {Observer::Connected}, true,
         "Failed to GenerateShareKey."},
        {"no answer at all", kRaw, nullptr, [](const std::string &) { return std::string(); },
         {Observer::Connected}, true, nullptr},
    };
    FwAgentPlugin::PluginSettings settings = FastSettings();
    settings.keyWaitMs = 300; // only the unanswered case waits it out
    FwAgentPlugin::SetPluginSettings(settings);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder.Clear();
        m_capture->Clear();
        PatchServiceTest::Reset();
        std::unique_ptr<CRawServer> raw;
        if (c.server == kStandIn) {
            ASSERT_TRUE(StartServer());
            c.script();
        } else {
            raw = std::make_unique<CRawServer>(port);
            raw->onText = [&](CRawServer &server, const std::string &text) {
                if (text.find("EXCHANGE_PUBLICKEY") != std::string::npos) {
                    const std::string answer = c.answer(text);
                    if (!answer.empty())
                        server.SendText(answer);
                }
            };
        }
        UpgradeServerRef session = Session(port);
        CUpgradeServerHandle handle(session);
        std::vector<talvix::UpgradeDeviceInfo> devices = {Device("G1", "a", "admin", "Pw-Case-1"),
                                                          Device("G2", "b", "admin", "Pw-Case-2")};
        m_secrets = {"Pw-Case-1", "Pw-Case-2"};
        m_recorder.SetHook([&](const Observer::Param &p) {
            if (p.Code == Observer::Connected)
                handle.PostAddDevices(devices);
        });
        ASSERT_TRUE(session->Connect());
        // The report's wait ends without a key: nothing goes, and the log says
        // how many devices stayed back.
        EXPECT_TRUE(WaitLogged("No key agreed with the upgrade server: 2 devices not reported."));
        if (c.logLine) {
            EXPECT_TRUE(WaitLogged(c.logLine));
        }
        // The server's answer may come after the report's wait ran out.
        EXPECT_TRUE(m_recorder.WaitFor(c.codes.back()));
        Pump(50);
        EXPECT_EQ(m_recorder.Codes(), c.codes);
        EXPECT_EQ(session->IsExchangeAllowed(), c.allowed);
        EXPECT_TRUE(PatchServiceTest::Devices().empty());
        if (raw) {
            for (const std::string &text : raw->Texts())
                EXPECT_EQ(text.find("NOTIFY_DEVICE_ADD"), std::string::npos);
        }
        m_recorder.SetHook(nullptr);
        session->Disconnect();
        FlushNotify(); // this session's Closed comes before the next case starts
        session->UnregisterObserverSync(&m_recorder);
        PS_Release();
    }
}

TEST_F(UpgradeServerTest, OffersWaitForAnAllowedExchange)
{
    ASSERT_TRUE(StartServer());
    PatchServiceTest::ScriptKeyAnswer(0, 10004);
    UpgradeServerRef session = Session(port);
    ASSERT_TRUE(session->Connect());
    ASSERT_TRUE(m_recorder.WaitFor(Observer::ExchangeRefused));
    fwagent::DeviceUpdateInfosPost offers;
    offers.Items.push_back(std::make_shared<fwagent::DeviceUpdateInfo>());
    offers.Items[0]->Guid = "G1";
    fwagent::NotifyDevUpdateStates states;
    states.Items.push_back(std::make_shared<fwagent::DevUpdateState>());
    states.Items[0]->Guid = "G1";
    EXPECT_EQ(PatchServiceTest::PostDeviceNeedUpdate(offers), 1);
    EXPECT_EQ(PatchServiceTest::PostUpdateStatus(states), 1);
    // Offers are dropped while the exchange is refused; states are not.
    ASSERT_TRUE(m_recorder.WaitFor(Observer::UpdateStatesReceived));
    EXPECT_EQ(m_recorder.Codes(),
              (std::vector<int>{Observer::Connected, Observer::ExchangeRefused, Observer::UpdateStatesReceived}));

    // The next connection's exchange is answered: offers come again.
    session->Disconnect();
    ASSERT_TRUE(m_recorder.WaitFor(Observer::Closed));
    m_recorder.Clear();
    ConnectWithKey(session);
    EXPECT_TRUE(session->IsExchangeAllowed());
    EXPECT_EQ(PatchServiceTest::PostDeviceNeedUpdate(offers), 1);
    EXPECT_TRUE(m_recorder.WaitFor(Observer::UpdateInfosReceived));
}

TEST_F(UpgradeServerTest, ConnectionRulesAndEndpointChanges)
{
    ASSERT_TRUE(StartServer());
    // Disabled: refused with 123; enabling connects at once.
    UpgradeServerRef session = Session(port, false);
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_FALSE(session->Connect());
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 123}));
    EXPECT_FALSE(session->HasConnection());
    session->SetEnable(true);
    EXPECT_TRUE(session->HasConnection());
    // Opening or open: refused with 2, nothing more is opened.
    const size_t opens = CallRecorder::Calls("WsTransport").size();
    EXPECT_FALSE(session->Connect());
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 2}));
    EXPECT_EQ(CallRecorder::Calls("WsTransport").size(), opens);
    ASSERT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged));
    EXPECT_TRUE(session->GetInfo().Connected);

    // Endpoints: the registry keeps two sessions from sharing one.
    Registry()->Start();
    std::vector<UpgradeServerRef> all;
    Registry()->GetAllUpgradeServers(all);
    ASSERT_EQ(all.size(), 1u);
    const UpgradeServerRef other = Registry()->CreateUpgradeServer("other", Endpoint(port + 1));
    ASSERT_TRUE(other);
    other->RegisterObserver(&m_recorder);
    m_recorder.Clear();
    EXPECT_FALSE(other->UpdateInfo("other", Endpoint(port)));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 108}));
    EXPECT_EQ(other->GetPort(), port + 1);
    EXPECT_TRUE(other->UpdateInfo("renamed", Endpoint(port + 1)));
    EXPECT_TRUE(other->UpdateInfo("renamed", Endpoint(port + 2, "127.0.0.1")));
    ASSERT_TRUE(m_recorder.WaitFor(Observer::EndpointChanged));
    const auto records = m_recorder.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Code, Observer::NameChanged);
    EXPECT_EQ(records[0].Name, "renamed");
    EXPECT_EQ(records[1].Endpoint.Port, port + 2);
    EXPECT_EQ(other->GetName(), "renamed");
    // A third session is refused, whatever its endpoint.
    EXPECT_FALSE(Registry()->CreateUpgradeServer("third", Endpoint(port + 3)));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, 118}));
    // The connection that stands stays; the disconnect closes it.
    EXPECT_TRUE(session->IsConnected());
    session->SetEnable(false);
    EXPECT_FALSE(session->HasConnection());
    other->UnregisterObserverSync(&m_recorder);
}

namespace {

// Holds the notify loop until Release, so that a test decides when what is
// posted is delivered.
class NotifyGate
{
public:
    NotifyGate()
    {
        struct CBlock : Zezoz::CTask
        {
            explicit CBlock(std::shared_future<void> f) : until(std::move(f)) {}
            void Run() override { until.wait(); }
            std::shared_future<void> until;
        };
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(new CBlock(m_released));
    }
    ~NotifyGate() { Release(); }
    void Release()
    {
        if (!m_done) {
            m_done = true;
            m_release.set_value();
        }
        FlushNotify();
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    bool m_done = false;
};

class ManagerRecorder : public talvix::IAbstractUpgradeServerManagerObserver
{
public:
    void UpdateUpgradeServerManagerState(const Param &param) override { ids.push_back(param.ServerId); }
    std::vector<std::string> ids; // the notify loop's only
};

} // namespace

TEST_F(UpgradeServerTest, RegistryAndManagerAnswerFromTheirSessions)
{
    CUpgradeServerManager manager;
    EXPECT_EQ(manager.GetManagerType(), 1);
    EXPECT_EQ(manager.GetModuleName(), "FwAgentPlugin");
    EXPECT_EQ(manager.GetVersion().Version, 1);
    ManagerRecorder before, after;
    EXPECT_FALSE(manager.RegisterObserver(nullptr));
    EXPECT_FALSE(manager.UnregisterObserver(nullptr));

    // The local session's ServerAdded comes on the notify loop after Start
    // returned: an observer registered before it is delivered gets it, one
    // registered later does not.
    {
        NotifyGate gate;
        Registry()->Start();
        EXPECT_TRUE(manager.RegisterObserver(&before));
    }
    EXPECT_TRUE(manager.RegisterObserver(&after));
    FlushNotify();
    ASSERT_EQ(before.ids.size(), 1u);
    EXPECT_TRUE(after.ids.empty());

    std::vector<talvix::UpgradeServerInfo> infos(3);
    EXPECT_TRUE(manager.GetAllUpgradeServerInfos(infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].Id, before.ids[0]);
    EXPECT_EQ(infos[0].Name, "127.0.0.1");
    EXPECT_EQ(infos[0].Address, "127.0.0.1");
    EXPECT_EQ(infos[0].Port, port);
    EXPECT_FALSE(infos[0].Connected);
    talvix::UpgradeServerInfo info;
    info.Name = "stale";
    EXPECT_FALSE(manager.GetUpgradeServerInfo(info, "unknown"));
    EXPECT_EQ(info.Name, "");
    EXPECT_TRUE(manager.GetUpgradeServerInfo(info, infos[0].Id));
    EXPECT_EQ(info.Port, port);
    Registry()->Start(); // started already: no second session
    EXPECT_TRUE(manager.GetAllUpgradeServerInfos(infos));
    EXPECT_EQ(infos.size(), 1u);

    // Handles: a new one each time, each given back.
    EXPECT_EQ(manager.GetUpgradeServer("unknown"), nullptr);
    talvix::IAbstractUpgradeServer *first = manager.GetUpgradeServer(infos[0].Id);
    talvix::IAbstractUpgradeServer *second = manager.GetUpgradeServer(infos[0].Id);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->GetModuleName(), "FwAgentPlugin");
    EXPECT_TRUE(manager.ReleaseUpgradeServer(second));
    EXPECT_TRUE(manager.ReleaseUpgradeServer(nullptr));
    // The vector is emptied first; handles it held stay the caller's.
    CUpgradeServerHandle held(Registry()->FindUpgradeServer(infos[0].Id));
    std::vector<talvix::IAbstractUpgradeServer *> handles = {&held};
    EXPECT_TRUE(manager.GetAllUpgradeServers(handles));
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0]->GetId(), infos[0].Id);
    manager.ReleaseUpgradeServer(handles[0]);

    // Stop lets the sessions go; a handle kept answers from its session.
    Registry()->Stop();
    EXPECT_TRUE(manager.GetAllUpgradeServerInfos(infos));
    EXPECT_TRUE(infos.empty());
    EXPECT_EQ(first->GetName(), "127.0.0.1");
    EXPECT_EQ(first->GetPort(), port);
    std::vector<std::string> guids = {"G"};
    EXPECT_TRUE(first->PostDelDevices(guids)) << "the worker loop runs";
    Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance()->Stop();
    EXPECT_FALSE(first->PostDelDevices(guids)) << "the stopped loop refuses";
    const std::string oldId = first->GetId();
    manager.ReleaseUpgradeServer(first);

    // A later start makes a new local session.
    Registry()->Start();
    EXPECT_TRUE(manager.GetAllUpgradeServerInfos(infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_NE(infos[0].Id, oldId);
    manager.UnregisterObserverSync(&before);
    manager.UnregisterObserverSync(&after);
}

// A notification runs while it holds its session: the last handle given
// back from inside the observer's call frees nothing in use.
TEST_F(UpgradeServerTest, TheLastHandleMayGoInsideANotification)
{
    CUpgradeServerManager manager;
    Registry()->Start();
    std::vector<talvix::IAbstractUpgradeServer *> handles;
    manager.GetAllUpgradeServers(handles);
    ASSERT_EQ(handles.size(), 1u);
    talvix::IAbstractUpgradeServer *handle = handles[0];
    UpgradeServerRef session = Registry()->FindUpgradeServer(handle->GetId());
    CSessionRecorder observer;
    handle->RegisterObserver(&observer);
    bool released = false;
    observer.SetHook([&](const Observer::Param &) {
        // Out of its own list first (without waiting), then the last handle.
        EXPECT_TRUE(handle->UnregisterObserverSync(&observer));
        manager.ReleaseUpgradeServer(handle);
        released = true;
    });
    {
        NotifyGate gate;
        session->UpdateInfo("renamed", Endpoint(port));
        Registry()->Stop();
        session.reset(); // the handle is the last holder
    }
    EXPECT_TRUE(released);
    EXPECT_EQ(observer.Codes(), std::vector<int>{Observer::NameChanged});
}

TEST_F(UpgradeServerTest, BadFramesLeaveTheSessionGoingOn)
{
    CRawServer raw(port);
    raw.onText = [](CRawServer &server, const std::string &text) {
        if (text.find("EXCHANGE_PUBLICKEY") != std::string::npos)
            server.SendText(KeyAnswer(text));
    };
    WsTransportTest::SetMaxMessageSize(4096);
    UpgradeServerRef session = Session(port);
    ConnectWithKey(session);

    // Malformed, of a pair the protocol does not have, binary: dropped.
    raw.SendText("<Message><Type>POST");
    raw.SendText(std::string("\0\0\0", 3));
    raw.SendText("<Message version=\"v1.0\"><Type>POST</Type><Command>DELETE_EVERYTHING</Command></Message>");
    raw.SendBinary(std::string(64, '\x7F'));
    // Above the incoming cap: the transport ends the link and finds the
    // server again; a new connection agrees a new key.
    raw.SendText(std::string(8192, 'a'));
    ASSERT_TRUE(m_recorder.WaitFor(Observer::ConnectFailed));
    ASSERT_TRUE(m_recorder.WaitFor(Observer::KeyExchanged, 2));
    EXPECT_EQ(m_recorder.Codes(), (std::vector<int>{Observer::Connected, Observer::KeyExchanged,
                                                    Observer::ConnectFailed, Observer::Connected,
                                                    Observer::KeyExchanged}));
    EXPECT_EQ(session->GetLastConnectError(), (Zezoz::ErrorCode{17, 7}));
    EXPECT_EQ(raw.Connections(), 2);
    // Key requests of the two connections: each a key pair and a security
    // id of its own.
    std::vector<std::string> keys, ids;
    for (const std::string &text : raw.Texts()) {
        const auto request = fwagent::CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(text);
        const auto body = request ? std::dynamic_pointer_cast<fwagent::DHShareKeyReq>(request->Msg.Pack) : nullptr;
        if (body) {
            keys.push_back(body->PublicKey);
            ids.push_back(body->SecuSID);
            m_secrets.push_back(body->PublicKey);
            m_secrets.push_back(request->Msg.Token);
        }
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(ids[0], ids[1]);
    // And the session takes posts as before.
    fwagent::UpgradeMessage post;
    post.Type = fwagent::kMessagePost;
    post.Command = fwagent::kNotifyDeviceUpdateStatus;
    post.Msg.Sequence = "S1";
    post.Msg.Type = "POST";
    post.Msg.Command = "NOTIFY_DEVICE_UPDATE_STATUS";
    auto states = std::make_shared<fwagent::NotifyDevUpdateStates>();
    states->Items.push_back(std::make_shared<fwagent::DevUpdateState>());
    post.Msg.Pack = states;
    raw.SendText(post.MessageToXml());
    EXPECT_TRUE(m_recorder.WaitFor(Observer::UpdateStatesReceived));
}

TEST_F(UpgradeServerTest, OverlongCredentialsEncryptToNothing)
{
    UpgradeServerRef session = Session(port);
    EXPECT_FALSE(session->GenerateDataKey().empty());
    EXPECT_FALSE(session->EncryptData(std::string(1023, 'x')).empty());
    EXPECT_TRUE(session->EncryptData(std::string(1024, 'x')).empty());
    EXPECT_TRUE(Logged("Failt to encrtpt datakey."));
}
