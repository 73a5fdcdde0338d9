// The plug-in's WebSocket client over the transport stand-in, against a raw
// peer of the test's own on 127.0.0.1: what each transport event becomes,
// the last errors and log lines of refused calls, and the close rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <log4cxx/logger.h>

#include "FwAgentTestSupport.h"
#include "PluginLog.h"
#include "WebSocketClient.h"
#include "WsTransport.h"
#include "WsTransportTest.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace fwagent_test;
using FwAgentPlugin::CWebSocketClient;
using FwAgentPlugin::IWebSocketClientObserver;
using FwAgentPlugin::IWebSocketClientOwner;

namespace {

class StateRecorder : public IWebSocketClientObserver
{
public:
    void UpdateWebSocketClientState(const Param &param) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_params.push_back(param);
    }
    std::vector<Param> Params()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_params;
    }
    std::vector<int> States()
    {
        std::vector<int> states;
        for (const Param &p : Params())
            states.push_back(p.State);
        return states;
    }
    bool WaitForStates(const std::vector<int> &states)
    {
        return WaitUntil([&] { return States() == states; });
    }
    bool WaitUntilCount(size_t count)
    {
        return WaitUntil([&] { return Params().size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::vector<Param> m_params;
};

// An owner that holds one chosen call from its client (the n-th release at
// the end of a notification, or the n-th connection change at the end of a
// transport event) until the test is destroying the client, and then looks
// whether the destruction got through while that call still ran.
class CDestructionWatcher : public IWebSocketClientOwner
{
public:
    enum Hook { kRelease, kConnectionChanged };

    CDestructionWatcher(Hook hook, int nth) : m_hook(hook), m_nth(nth) {}
    bool HoldOwner() override { return true; }
    void ReleaseOwner() override { Watch(kRelease); }
    void OnConnectionChanged() override { Watch(kConnectionChanged); }

    // Waits (running this thread's events) for the chosen call, then
    // destroys the client while it runs.
    void DestroyDuringCall(std::unique_ptr<CWebSocketClient> &client)
    {
        ASSERT_TRUE(WaitUntil([&] { return m_entered.load(); }));
        m_destroying = true;
        client.reset();
        m_destroyed = true;
    }
    // Once the chosen call has ended.
    bool DestroyedDuringCall()
    {
        EXPECT_TRUE(WaitUntil([&] { return m_done.load(); }));
        return m_destroyedDuringCall.load();
    }

private:
    void Watch(Hook hook)
    {
        if (hook != m_hook || ++m_calls != m_nth)
            return;
        m_entered = true;
        // A plain sleep: this runs on the transport's or the notify loop's
        // thread, whose events must not run from here.
        auto waitFor = [](const std::atomic<bool> &flag, int limitMs) {
            for (int ms = 0; ms < limitMs && !flag.load(); ms += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        waitFor(m_destroying, talvix::test::kEventBoundMs);
        waitFor(m_destroyed, 300);
        m_destroyedDuringCall = m_destroyed.load();
        m_done = true;
    }

    const Hook m_hook;
    const int m_nth;
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_destroying{false};
    std::atomic<bool> m_destroyed{false};
    std::atomic<bool> m_destroyedDuringCall{false};
    std::atomic<bool> m_done{false};
};

class WebSocketClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FwAgentPlugin::SetPluginSettings(FastSettings());
        StartLoops();
        WsTransportTest::Reset();
        CallRecorder::Clear();
        port = FreePort();
        m_capture = Zezoz::CCaptureAppender::Attach();
        // The client's event lines are traces.
        log4cxx::Logger::getLogger(FwAgentPlugin::kWebSocketLogger)->setLevel(log4cxx::Level::getTrace());
    }
    void TearDown() override
    {
        StopLoops();
        m_capture->Detach();
        EXPECT_EQ(WsTransportTest::HandleCount(), 0);
        WsTransportTest::Reset();
        FwAgentPlugin::SetPluginSettings(FwAgentPlugin::PluginSettings());
    }
    // Connects the client, observed by states, and waits for the link.
    void Establish(CWebSocketClient &client, StateRecorder &states)
    {
        client.RegisterObserver(&states);
        ASSERT_TRUE(client.ConnectServer("127.0.0.1", port));
        ASSERT_TRUE(states.WaitForStates({IWebSocketClientObserver::EstablishMsg}));
    }

    bool Logged(const std::string &message)
    {
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            if (e.message == message)
                return true;
        return false;
    }

    unsigned short port = 0;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

} // namespace

TEST_F(WebSocketClientTest, EventsBecomeNotificationsOnTheNotifyLoop)
{
    EXPECT_EQ(CWebSocketClient::BuildServerUrl("127.0.0.1", 80), "ws://127.0.0.1:80");
    CRawServer server(port);
    StateRecorder states;
    CWebSocketClient client;
    EXPECT_FALSE(client.RegisterObserver(nullptr));
    client.RegisterObserver(&states);
    EXPECT_TRUE(client.IsClosed());
    ASSERT_TRUE(client.ConnectServer("127.0.0.1", port));
    EXPECT_FALSE(client.IsClosed());
    // The transport got the URL, the option flag and the four numbers.
    EXPECT_EQ(CallRecorder::Texts("WsTransport").front(),
              "WsTransport WST_Open(ws://127.0.0.1:" + std::to_string(port) + ", 1, 30000, 20, 3000, 5000)");
    ASSERT_TRUE(states.WaitForStates({IWebSocketClientObserver::EstablishMsg}));
    EXPECT_TRUE(client.IsConnected());
    const uint64_t connection = client.GetConnectionId();
    EXPECT_NE(connection, 0u);
    EXPECT_EQ(states.Params()[0].ConnectionId, connection);

    const std::string text("<Message/>\0", 11);
    EXPECT_TRUE(client.SendMsgToServer(text));
    ASSERT_TRUE(WaitUntil([&] { return server.Texts().size() == 1; }));
    EXPECT_EQ(server.Texts()[0], text);

    // A text becomes TextMsg; an empty text and a binary frame become nothing.
    server.SendText(std::string());
    server.SendBinary("\x01\x02");
    server.SendText("<Reply/>");
    ASSERT_TRUE(states.WaitForStates({IWebSocketClientObserver::EstablishMsg, IWebSocketClientObserver::TextMsg}));
    EXPECT_EQ(states.Params()[1].Text, "<Reply/>");
    EXPECT_EQ(states.Params()[1].ConnectionId, connection);

    // The server closes: CloseMsg, and the handle is closed on the worker loop.
    server.CloseAll();
    ASSERT_TRUE(states.WaitForStates({IWebSocketClientObserver::EstablishMsg, IWebSocketClientObserver::TextMsg,
                                      IWebSocketClientObserver::CloseMsg}));
    EXPECT_TRUE(client.IsClosed());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(WaitUntil([] { return WsTransportTest::HandleCount() == 0; }));
    EXPECT_TRUE(Logged("WebSocketClient CLOSE_MSG"));
}

TEST_F(WebSocketClientTest, ConnectingAgainClosesFirstAndLostLinksComeBack)
{
    CRawServer server(port);
    StateRecorder states;
    CWebSocketClient client;
    ASSERT_NO_FATAL_FAILURE(Establish(client, states));
    const uint64_t first = client.GetConnectionId();

    ASSERT_TRUE(client.ConnectServer("127.0.0.1", port));
    ASSERT_TRUE(states.WaitForStates({IWebSocketClientObserver::EstablishMsg, IWebSocketClientObserver::CloseMsg,
                                      IWebSocketClientObserver::EstablishMsg}));
    const uint64_t second = client.GetConnectionId();
    EXPECT_NE(second, first);

    // A lost link: ConnectFailMsg {17, 7}, the handle kept, sends refused;
    // the transport's own reconnection establishes a new connection.
    EXPECT_EQ(WsTransportTest::DropLinks(), 1);
    ASSERT_TRUE(states.WaitUntilCount(4));
    const IWebSocketClientObserver::Param lost = states.Params()[3];
    EXPECT_EQ(lost.State, IWebSocketClientObserver::ConnectFailMsg);
    EXPECT_EQ(lost.Error, (Zezoz::ErrorCode{17, 7}));
    EXPECT_FALSE(client.IsClosed());
    ASSERT_TRUE(states.WaitUntilCount(5));
    EXPECT_EQ(states.Params()[4].State, IWebSocketClientObserver::EstablishMsg);
    EXPECT_NE(states.Params()[4].ConnectionId, second);
    EXPECT_TRUE(client.IsConnected());
    // A send bound to the lost connection is refused; one bound to the new
    // one goes.
    EXPECT_FALSE(client.SendMsgToServer("x", "Command: T", second));
    EXPECT_TRUE(client.SendMsgToServer("y", "Command: T", client.GetConnectionId()));
    client.CloseServer();
}

TEST_F(WebSocketClientTest, RefusedCallsSetTheLastErrorAndLogNoText)
{
    StateRecorder states;
    CWebSocketClient client;
    client.RegisterObserver(&states);

    // The transport refuses the open.
    WsTransportTest::InjectOpenFailure(77);
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_FALSE(client.ConnectServer("127.0.0.1", port));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{17, 77}));
    EXPECT_TRUE(Logged("Failed to ConnectServer. url: ws://127.0.0.1:" + std::to_string(port) +
                       ", error code: 77."));
    ASSERT_TRUE(states.WaitUntilCount(1));
    EXPECT_EQ(states.Params()[0].State, IWebSocketClientObserver::ConnectFailMsg);
    EXPECT_EQ(states.Params()[0].Error, (Zezoz::ErrorCode{17, 77}));
    EXPECT_TRUE(client.IsClosed());

    // Nothing listens: the open is taken, the handshake fails, the handle is
    // kept (the transport looks for the server) and sends are refused.
    const std::string secret = "<Pwd>hunter2</Pwd>";
    ASSERT_TRUE(client.ConnectServer("127.0.0.1", port));
    ASSERT_TRUE(states.WaitUntilCount(2));
    EXPECT_EQ(states.Params()[1].Error, (Zezoz::ErrorCode{17, 7}));
    EXPECT_FALSE(client.IsClosed());
    EXPECT_FALSE(client.SendMsgToServer(secret));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{17, 7}));
    EXPECT_TRUE(Logged("Connect is not establish.Failed to SendMsgToServer. msg: [ 18 bytes ]."));
    EXPECT_FALSE(client.SendMsgToServer(secret, "Command: NOTIFY_DEVICE_ADD, Sequence: S1", 0));
    EXPECT_TRUE(Logged("Connect is not establish.Failed to SendMsgToServer. msg: [ Command: NOTIFY_DEVICE_ADD, "
                       "Sequence: S1, 18 bytes ]."));

    // Once the server is there the link comes; a send the transport refuses.
    CRawServer server(port);
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }));
    WsTransportTest::InjectSendFailure(55);
    EXPECT_FALSE(client.SendMsgToServer(secret));
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{17, 55}));
    EXPECT_TRUE(Logged("Failed to SendMsgToServer. msg: [ 18 bytes ], Error Code: [55]."));
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        EXPECT_EQ(e.message.find("hunter2"), std::string::npos) << e.message;
    client.CloseServer();
}

TEST_F(WebSocketClientTest, NothingReachesAClientThatLetItsConnectionGo)
{
    CRawServer server(port);
    StateRecorder states;
    auto client = std::make_unique<CWebSocketClient>();
    ASSERT_NO_FATAL_FAILURE(Establish(*client, states));
    ASSERT_TRUE(WaitUntil([&] { return server.Connections() == 1; }));

    // An event naming another handle is dropped.
    WST_EVENT established{};
    established.iKind = WST_EVENT_ESTABLISHED;
    client->ReceiveData(12345, &established);

    // Tasks posted and not yet run when the client goes do nothing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    struct CBlock : Zezoz::CTask
    {
        explicit CBlock(std::shared_future<void> f) : until(std::move(f)) {}
        void Run() override { until.wait(); }
        std::shared_future<void> until;
    };
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(new CBlock(released));
    server.SendText("<Late/>");
    ASSERT_TRUE(CallRecorder::WaitFor("WsTransport", "WST_Send", 0));
    Pump(100); // the text reaches the client and its task is queued
    client.reset();
    release.set_value();
    FlushNotify();
    EXPECT_EQ(states.States(), std::vector<int>{IWebSocketClientObserver::EstablishMsg});
}

TEST_F(WebSocketClientTest, ACloseTheStoppedWorkerLoopRefusesStillCloses)
{
    CRawServer server(port);
    StateRecorder states;
    CWebSocketClient client;
    ASSERT_NO_FATAL_FAILURE(Establish(client, states));
    Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance()->Stop();
    server.CloseAll();
    ASSERT_TRUE(states.WaitForStates({IWebSocketClientObserver::EstablishMsg, IWebSocketClientObserver::CloseMsg}));
    EXPECT_TRUE(WaitUntil([] { return WsTransportTest::HandleCount() == 0; }));
}

// The client is destroyed while one of its calls out to the owner runs; the
// destructor waits for that call (it reads the client: the owner pointer, and
// the owner itself goes with the client).
TEST_F(WebSocketClientTest, AClientOutlivesTheReleaseOfItsNotification)
{
    CDestructionWatcher owner(CDestructionWatcher::kRelease, 1);
    StateRecorder states;
    auto client = std::make_unique<CWebSocketClient>(&owner);
    client->RegisterObserver(&states);
    // A refused open posts ConnectFailMsg, whose task releases the owner last.
    WsTransportTest::InjectOpenFailure(77);
    EXPECT_FALSE(client->ConnectServer("127.0.0.1", port));
    ASSERT_NO_FATAL_FAILURE(owner.DestroyDuringCall(client));
    FlushNotify();
    EXPECT_EQ(states.States(), std::vector<int>{IWebSocketClientObserver::ConnectFailMsg});
    EXPECT_FALSE(owner.DestroyedDuringCall());
}

TEST_F(WebSocketClientTest, AClientOutlivesThePeersCloseEvent)
{
    CRawServer server(port);
    // Connection changes: the establishment, then the peer's close.
    CDestructionWatcher owner(CDestructionWatcher::kConnectionChanged, 2);
    StateRecorder states;
    auto client = std::make_unique<CWebSocketClient>(&owner);
    ASSERT_NO_FATAL_FAILURE(Establish(*client, states));
    server.CloseAll();
    // The close event has let the handle go and posted its release when it
    // reports the change: the client is destroyed before that release runs.
    ASSERT_NO_FATAL_FAILURE(owner.DestroyDuringCall(client));
    EXPECT_FALSE(owner.DestroyedDuringCall());
    StopLoops();
    EXPECT_EQ(WsTransportTest::HandleCount(), 0);
    // Released once: by the client as it went, not again by the task.
    const std::vector<std::string> calls = CallRecorder::Texts("WsTransport");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string &c) { return c.rfind("WsTransport WST_Close(", 0) == 0; }),
              1);
}
