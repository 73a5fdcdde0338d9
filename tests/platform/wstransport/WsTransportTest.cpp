// The WebSocket transport stand-in against a peer of the test's own on
// 127.0.0.1 (a Qt WebSocket server on this thread, which the waits pump):
// the events of a connection's life, reconnection, refusals and the close
// rules.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include "EventBound.h"
#include "QtWait.h"
#include "TransportThread.h"
#include "WsTransport.h"
#include "WsTransportTest.h"
#include "callrecorder/CallRecorder.h"

namespace {

using talvix::test::FreePort;
using talvix::test::WaitUntil;

struct Event
{
    int handle;
    int kind;
    std::string payload;
    std::thread::id thread;
};

// What the callback saw, from the transport's thread. onEvent runs inside
// the callback.
class Events
{
public:
    static void Callback(int handle, void *event, void *user)
    {
        const auto &record = *static_cast<const WST_EVENT *>(event);
        auto *self = static_cast<Events *>(user);
        Event e{handle, record.iKind,
                record.pPayload ? std::string(record.pPayload, record.dwLength) : std::string(),
                std::this_thread::get_id()};
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_events.push_back(e);
        }
        if (self->onEvent)
            self->onEvent(e);
    }

    std::vector<int> Kinds()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> kinds;
        for (const Event &e : m_events)
            kinds.push_back(e.kind);
        return kinds;
    }
    std::vector<Event> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool WaitForKinds(const std::vector<int> &kinds)
    {
        return WaitUntil([&] { return Kinds() == kinds; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

    std::function<void(const Event &)> onEvent;

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// The peer: accepts connections and keeps them all; Socket() is the last.
class Peer
{
public:
    explicit Peer(quint16 port) : m_server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.emplace_back(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
                    const QByteArray bytes = text.toUtf8();
                    texts.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
                });
                QObject::connect(socket, &QWebSocket::disconnected, [this] { ++disconnects; });
                ++connections;
            }
        });
        listening = m_server.listen(QHostAddress::LocalHost, port);
    }
    QWebSocket *Socket() { return m_sockets.empty() ? nullptr : m_sockets.back().get(); }
    void Close() { m_server.close(); }

    bool listening = false;
    int connections = 0;
    int disconnects = 0;
    std::vector<std::string> texts;

private:
    QWebSocketServer m_server;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
};

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WsTransportTest::Reset();
        CallRecorder::Clear();
        port = FreePort();
        url = "ws://127.0.0.1:" + std::to_string(port);
    }
    void TearDown() override
    {
        for (int handle : m_handles)
            WST_Close(handle);
        EXPECT_EQ(WsTransportTest::HandleCount(), 0);
        WsTransportTest::Reset();
    }

    int Open(Events &events, bool reconnect, const std::string &target = std::string())
    {
        const std::string &text = target.empty() ? url : target;
        WST_CONNECT_PARAM param{};
        param.pUrl = text.c_str();
        param.dwUrlLength = static_cast<uint32_t>(text.size());
        param.byAutoReconnect = reconnect ? 1 : 0;
        // The upgrade plug-in's 30 s: a handshake that is not what the test
        // studies never runs out on a loaded machine.
        param.dwHandshakeTimeout = 30000;
        param.dwReconnectInterval = 20;
        param.fnCallback = &Events::Callback;
        param.pUser = &events;
        const int handle = WST_Open(&param);
        if (handle != -1)
            m_handles.push_back(handle);
        return handle;
    }
    // Events records live as long as the test's handles: the fixture closes
    // those first.
    Events &NewEvents() { return m_events.emplace_back(); }
    void Forget(int handle) { m_handles.erase(std::remove(m_handles.begin(), m_handles.end(), handle), m_handles.end()); }

    quint16 port = 0;
    std::string url;

private:
    std::vector<int> m_handles;
    std::deque<Events> m_events;
};

} // namespace

TEST_F(TransportTest, ConnectionLivesFromStartToThePeersClose)
{
    Peer peer(port);
    ASSERT_TRUE(peer.listening);
    Events &events = NewEvents();
    const int handle = Open(events, true);
    ASSERT_GT(handle, 0);
    // Nothing happens before the start.
    EXPECT_EQ(WST_Send(handle, 1, 1, "x", 1), -1);
    EXPECT_EQ(WST_GetLastError(), WST_ERR_NOT_CONNECTED);
    ASSERT_EQ(WST_Start(handle), 0);
    ASSERT_TRUE(events.WaitForKinds({WST_EVENT_ESTABLISHED}));
    EXPECT_EQ(WST_Start(handle), -1) << "the link stands";
    EXPECT_EQ(WST_GetLastError(), WST_ERR_BAD_STATE);
    ASSERT_TRUE(WaitUntil([&] { return peer.Socket() != nullptr; }));

    // Messages both ways; the text goes as its bytes, a zero byte included.
    const std::string text("<Message/>\0", 11);
    EXPECT_EQ(WST_Send(handle, WST_EVENT_TEXT, 1, text.data(), static_cast<int>(text.size())), 1);
    ASSERT_TRUE(WaitUntil([&] { return !peer.texts.empty(); }));
    EXPECT_EQ(peer.texts[0], text);
    peer.Socket()->sendTextMessage(QStringLiteral("hello"));
    peer.Socket()->sendBinaryMessage(QByteArray("\x01\x02", 2));
    peer.Socket()->sendTextMessage(QString());
    ASSERT_TRUE(events.WaitForKinds({WST_EVENT_ESTABLISHED, WST_EVENT_TEXT, WST_EVENT_BINARY, WST_EVENT_TEXT}));
    const std::vector<Event> all = events.All();
    EXPECT_EQ(all[1].payload, "hello");
    EXPECT_EQ(all[2].payload, std::string("\x01\x02", 2));
    EXPECT_EQ(all[3].payload, "") << "an empty message has no payload";
    EXPECT_NE(all[0].thread, std::this_thread::get_id()) << "events come on the transport's thread";

    // The peer's close ends it: 8, and nothing after (no reconnection).
    peer.Socket()->close(QWebSocketProtocol::CloseCodeGoingAway);
    ASSERT_TRUE(events.WaitForKinds(
        {WST_EVENT_ESTABLISHED, WST_EVENT_TEXT, WST_EVENT_BINARY, WST_EVENT_TEXT, WST_EVENT_CLOSE}));
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(events.Kinds().size(), 5u);
    EXPECT_EQ(WST_Send(handle, 1, 1, "x", 1), -1);
    EXPECT_EQ(WST_Close(handle), 0);
    Forget(handle);
    EXPECT_EQ(WST_Close(handle), -1);
    EXPECT_EQ(WST_GetLastError(), WST_ERR_NO_HANDLE);

    // Lengths only in the record of the calls, never the text.
    for (const std::string &call : CallRecorder::Texts("WsTransport"))
        EXPECT_EQ(call.find("Message"), std::string::npos) << call;
    const std::vector<std::string> calls = CallRecorder::Texts();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "WsTransport WST_Send(" + std::to_string(handle) + ", 1, 1, 11 bytes)"),
              calls.end());
}

TEST_F(TransportTest, LostLinksReconnectWithTheFlagAndCloseWithoutIt)
{
    auto peer = std::make_unique<Peer>(port);
    Events &withFlag = NewEvents();
    Events &withoutFlag = NewEvents();
    const int reconnecting = Open(withFlag, true);
    const int plain = Open(withoutFlag, false);
    ASSERT_EQ(WST_Start(reconnecting), 0);
    ASSERT_EQ(WST_Start(plain), 0);
    ASSERT_TRUE(withFlag.WaitForKinds({WST_EVENT_ESTABLISHED}));
    ASSERT_TRUE(withoutFlag.WaitForKinds({WST_EVENT_ESTABLISHED}));

    // Links dropped without a closing handshake are lost. Without the flag
    // 8 follows at once; with it the transport finds the server again.
    EXPECT_EQ(WsTransportTest::DropLinks(), 2);
    ASSERT_TRUE(withoutFlag.WaitForKinds({WST_EVENT_ESTABLISHED, WST_EVENT_NO_TYPE, WST_EVENT_CLOSE}));
    ASSERT_TRUE(withFlag.WaitForKinds(
        {WST_EVENT_ESTABLISHED, WST_EVENT_NO_TYPE, WST_EVENT_RECONN_START, WST_EVENT_RECONN_SUCC}));
    EXPECT_TRUE(WaitUntil([&] { return peer->disconnects == 2; })) << "the peer saw the links go";
    EXPECT_EQ(WST_Start(reconnecting), 0) << "a start after reconnection begins the handshake";
    ASSERT_TRUE(withFlag.WaitForKinds({WST_EVENT_ESTABLISHED, WST_EVENT_NO_TYPE, WST_EVENT_RECONN_START,
                                       WST_EVENT_RECONN_SUCC, WST_EVENT_ESTABLISHED}));

    // The server's side breaks and nothing listens: no success until it is
    // back.
    withFlag.Clear();
    ASSERT_TRUE(WaitUntil([&] { return peer->Socket() != nullptr && peer->connections == 3; }));
    peer->Close();
    peer->Socket()->abort();
    ASSERT_TRUE(withFlag.WaitForKinds({WST_EVENT_NO_TYPE, WST_EVENT_RECONN_START}));
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(withFlag.Kinds().size(), 2u) << "no success while nothing listens";
    peer = std::make_unique<Peer>(port);
    ASSERT_TRUE(peer->listening);
    ASSERT_TRUE(withFlag.WaitForKinds({WST_EVENT_NO_TYPE, WST_EVENT_RECONN_START, WST_EVENT_RECONN_SUCC}));
}

TEST_F(TransportTest, FailedOpensAndRefusedFramesCountAsLostLinks)
{
    struct Case
    {
        const char *name;
        bool reconnect;
        std::vector<int> kinds;
    };
    // Nothing listens: the handshake fails.
    for (const Case &c : {Case{"no flag", false, {WST_EVENT_NO_TYPE, WST_EVENT_CLOSE}},
                          Case{"flag", true, {WST_EVENT_NO_TYPE, WST_EVENT_RECONN_START}}}) {
        SCOPED_TRACE(c.name);
        Events &events = NewEvents();
        const int handle = Open(events, c.reconnect);
        ASSERT_EQ(WST_Start(handle), 0);
        EXPECT_TRUE(events.WaitForKinds(c.kinds));
        WST_Close(handle);
        Forget(handle);
    }

    // A peer that takes the connection but never answers the handshake:
    // the handshake time-out fails the open.
    {
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port));
        Events &events = NewEvents();
        WST_CONNECT_PARAM param{};
        param.pUrl = url.c_str();
        param.dwUrlLength = static_cast<uint32_t>(url.size());
        param.dwHandshakeTimeout = 50;
        param.fnCallback = &Events::Callback;
        param.pUser = &events;
        const int handle = WST_Open(&param);
        ASSERT_EQ(WST_Start(handle), 0);
        EXPECT_TRUE(events.WaitForKinds({WST_EVENT_NO_TYPE, WST_EVENT_CLOSE}));
        WST_Close(handle);
    }

    // A message above the cap: the transport ends the link itself (lost).
    Peer peer(port);
    WsTransportTest::SetMaxMessageSize(16);
    Events &events = NewEvents();
    const int handle = Open(events, false);
    ASSERT_EQ(WST_Start(handle), 0);
    ASSERT_TRUE(events.WaitForKinds({WST_EVENT_ESTABLISHED}));
    ASSERT_TRUE(WaitUntil([&] { return peer.Socket() != nullptr; }));
    peer.Socket()->sendTextMessage(QString(64, QLatin1Char('a')));
    EXPECT_TRUE(events.WaitForKinds({WST_EVENT_ESTABLISHED, WST_EVENT_NO_TYPE, WST_EVENT_CLOSE}));
}

TEST_F(TransportTest, RefusedCallsSayWhy)
{
    Events &events = NewEvents();
    WST_CONNECT_PARAM param{};
    EXPECT_EQ(WST_Open(nullptr), -1);
    EXPECT_EQ(WST_GetLastError(), WST_ERR_INVALID_PARAM);
    EXPECT_EQ(WST_Open(&param), -1) << "no URL, no callback";
    EXPECT_EQ(WST_GetLastError(), WST_ERR_INVALID_PARAM);
    for (const char *bad : {"http://127.0.0.1:80", "ws://127.0.0.1", "ws://:80", "ws://127.0.0.1:0", "not a url"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Open(events, true, bad), -1);
        EXPECT_EQ(WST_GetLastError(), WST_ERR_BAD_URL);
    }
    // The last error is the calling thread's own.
    std::thread([] { EXPECT_EQ(WST_GetLastError(), WST_OK); }).join();

    WsTransportTest::InjectOpenFailure(77);
    EXPECT_EQ(Open(events, true), -1);
    EXPECT_EQ(WST_GetLastError(), 77);
    EXPECT_EQ(WST_Start(12345), -1);
    EXPECT_EQ(WST_GetLastError(), WST_ERR_NO_HANDLE);

    Peer peer(port);
    const int handle = Open(events, true);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(WST_Start(handle), 0);
    ASSERT_TRUE(events.WaitForKinds({WST_EVENT_ESTABLISHED}));
    EXPECT_EQ(WST_Send(handle, 9, 1, "x", 1), -1) << "no such opcode";
    EXPECT_EQ(WST_GetLastError(), WST_ERR_INVALID_PARAM);
    EXPECT_EQ(WST_Send(handle, 1, 1, nullptr, 4), -1);
    WsTransportTest::InjectSendFailure(55);
    EXPECT_EQ(WST_Send(handle, 1, 1, "x", 1), -1);
    EXPECT_EQ(WST_GetLastError(), 55);
    EXPECT_EQ(WST_Send(handle, 1, 1, "x", 1), 1) << "one failure only";
}

TEST_F(TransportTest, NoCallbackRunsOnceCloseReturns)
{
    Peer peer(port);
    // Closed from its own callback, on the transport's thread: the close
    // does not wait for itself, and nothing follows.
    Events &own = NewEvents();
    std::atomic<int> closeResult{1};
    const int first = Open(own, true);
    own.onEvent = [&](const Event &e) {
        if (e.kind == WST_EVENT_ESTABLISHED)
            closeResult = WST_Close(e.handle);
    };
    ASSERT_EQ(WST_Start(first), 0);
    ASSERT_TRUE(WaitUntil([&] { return closeResult.load() == 0; }));
    Forget(first);
    ASSERT_TRUE(WaitUntil([&] { return peer.disconnects == 1; })) << "the link was released";
    EXPECT_EQ(own.Kinds(), std::vector<int>{WST_EVENT_ESTABLISHED});

    // Closed from this thread while the peer keeps sending: once the close
    // returns, the callback count stays as it is.
    Events &other = NewEvents();
    const int second = Open(other, true);
    ASSERT_EQ(WST_Start(second), 0);
    ASSERT_TRUE(other.WaitForKinds({WST_EVENT_ESTABLISHED}));
    ASSERT_TRUE(WaitUntil([&] { return peer.connections == 2 && peer.Socket() != nullptr; }));
    for (int i = 0; i < 50; ++i)
        peer.Socket()->sendTextMessage(QStringLiteral("tick"));
    ASSERT_TRUE(WaitUntil([&] { return other.Kinds().size() > 1; }));
    EXPECT_EQ(WST_Close(second), 0);
    Forget(second);
    const size_t seen = other.Kinds().size();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(other.Kinds().size(), seen);
}

// The transport's thread sleeps in its event dispatcher while nothing needs
// it: work handed over from other threads and the request to end must each
// wake it.
TEST(TransportThread, PostsAndTheEndWakeTheSleepingThread)
{
    auto exited = std::make_shared<std::atomic<bool>>(false);
    auto *thread = new wstransport::CTransportThread([] { return true; }, [exited] { *exited = true; });
    thread->Ensure();
    pid_t tid = 0;
    thread->Call([&tid] { tid = static_cast<pid_t>(::syscall(SYS_gettid)); });
    ASSERT_NE(tid, 0);
    // Asleep: the thread waits in the kernel for its dispatcher's wake-up.
    auto asleep = [tid] {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t name = text.rfind(')');
        return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
    };
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WaitUntil(asleep));
        std::atomic<int> ran{0};
        std::thread other([&] { thread->Call([&ran] { ++ran; }); });
        other.join();
        EXPECT_EQ(ran.load(), 1);
    }

    ASSERT_TRUE(WaitUntil(asleep));
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    // On a thread of its own: a destructor that never wakes the thread
    // would hang there, and the test fails instead of hanging.
    std::thread([thread, ended] {
        delete thread;
        ended->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::milliseconds(talvix::test::kEventBoundMs)), std::future_status::ready) << "the end did not wake the thread";
    EXPECT_TRUE(exited->load());
}
