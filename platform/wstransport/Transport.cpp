/*
 * Offers WebSocket client connections through plain C calls and reports what happens to them
 * through a callback. The calls check their arguments, change the table of connections under a
 * mutex and hand the socket work to m_thread, where a CLink runs one connection's socket and
 * timers and calls back. WST_Open only registers a connection, WST_Start begins the handshake, and
 * WST_Send is accepted while the link is established. After a loss with automatic reconnection the
 * link probes the server until it answers; the caller must then call WST_Start again. WST_Close
 * ends the handle in any state.
 */
#include "Transport.h"

#include <climits>
#include <vector>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include "WsTransportTest.h"
#include "callrecorder/CallRecorder.h"

namespace wstransport {

namespace {

constexpr const char *kComponent = "WsTransport";
constexpr uint32_t kMaxUrlLength = 2048;
constexpr int kDefaultHandshakeMs = 30000;
constexpr int kDefaultReconnectMs = 2000;
constexpr int kDefaultPingMs = 3000;
constexpr int kDefaultPongMs = 5000;

// Per thread, so WST_GetLastError must be called on the thread whose call failed. A success does
// not reset it, so it has meaning only after a failure result.
thread_local int t_lastError = WST_OK;

int Fail(int code)
{
    t_lastError = code;
    return -1;
}

// Takes the fallback for 0 and for values an int cannot hold: 0 and 3000000000 both give the
// fallback, 1500 stays 1500.
int OrDefault(uint32_t value, int fallback)
{
    return value == 0 || value > static_cast<uint32_t>(INT_MAX) ? fallback : static_cast<int>(value);
}

// Close codes with which Qt ends a link itself (a frame it refuses): the
// link is lost, not closed by the peer.
bool IsOwnRefusal(int code)
{
    return code == QWebSocketProtocol::CloseCodeProtocolError ||
           code == QWebSocketProtocol::CloseCodeWrongDatatype ||
           code == QWebSocketProtocol::CloseCodeTooMuchData;
}

} // namespace

// ---------------------------------------------------------------- CLink

CLink::CLink(CTransport &transport, std::shared_ptr<Connection> connection)
    : m_transport(transport), m_connection(std::move(connection)), m_handshakeTimer(new QTimer(this)),
      m_pingTimer(new QTimer(this)), m_reconnectTimer(new QTimer(this))
{
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, &CLink::OnHandshakeTimeout);
    m_pingTimer->setInterval(m_connection->pingMs);
    connect(m_pingTimer, &QTimer::timeout, this, &CLink::OnPingTimer);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &CLink::Probe);
}

CLink::~CLink()
{
    if (m_socket) {
        m_socket->disconnect(this);
        if (m_connected) {
            m_socket->close(QWebSocketProtocol::CloseCodeNormal);
            // Pushes the close frame out now: the socket is deleted together with the link, with
            // no further turn of the event loop to write it.
            m_socket->flush();
        }
    }
    if (m_probe) {
        m_probe->disconnect(this);
        m_probe->abort();
    }
    // Socket, probe and timers are children: QObject deletes them.
}

void CLink::BeginHandshake(size_t maxMessageSize)
{
    DropSocket();
    m_connected = false;
    m_peerClosing = false;
    // No Origin header: the transport is no browser.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // A message above the limit makes Qt end the link with CloseCodeTooMuchData, which
    // IsOwnRefusal counts as a loss. The limit was read in Start, so a later SetMaxMessageSize
    // applies from the next handshake on.
    m_socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
    m_socket->setMaxAllowedIncomingFrameSize(maxMessageSize);
    connect(m_socket, &QWebSocket::connected, this, &CLink::OnConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &CLink::OnDisconnected);
    connect(m_socket, &QWebSocket::aboutToClose, this, [this] { m_peerClosing = true; });
    connect(m_socket, &QWebSocket::pong, this, [this](quint64, const QByteArray &) { m_lastPong.restart(); });
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { Dispatch(WST_EVENT_TEXT, text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &bytes) { Dispatch(WST_EVENT_BINARY, bytes); });
    m_handshakeTimer->start(m_connection->handshakeMs);
    m_socket->open(m_connection->url);
}

void CLink::Send(const QByteArray &data, bool binary)
{
    if (!m_socket || !m_connected)
        return; // lost after the message was accepted: it goes with the link
    if (binary)
        m_socket->sendBinaryMessage(data);
    else
        m_socket->sendTextMessage(QString::fromUtf8(data.constData(), data.size())); // zero bytes included
}

// Acts only on an established link and then takes the same path as a real loss, reconnection
// included; a link in handshake or waiting to reconnect is left alone.
bool CLink::Drop()
{
    if (!m_socket || !m_connected)
        return false;
    DropSocket();
    LinkLost();
    return true;
}

void CLink::OnConnected()
{
    m_handshakeTimer->stop();
    m_connected = true;
    m_lastPong.start();
    m_pingTimer->start();
    // State before event: the callback may call WST_Send at once, which requires kEstablished.
    m_transport.SetState(*m_connection, Connection::kEstablished);
    Dispatch(WST_EVENT_ESTABLISHED);
}

void CLink::OnDisconnected()
{
    if (!m_socket)
        return;
    // Judged before DropSocket, which clears the socket and m_connected. A handshake that fails
    // arrives here with m_connected false and counts as a loss; a close by the peer on an
    // established link finishes the connection even when automatic reconnection is on.
    const bool closedByPeer = m_connected && m_peerClosing && !IsOwnRefusal(m_socket->closeCode());
    DropSocket();
    if (!closedByPeer) {
        LinkLost();
        return;
    }
    m_transport.SetState(*m_connection, Connection::kFinished);
    Dispatch(WST_EVENT_CLOSE);
}

// One timer guards two waits, the WebSocket handshake and the probe's TCP connect. A probe that
// runs out of time leads to another probe, a handshake to LinkLost.
void CLink::OnHandshakeTimeout()
{
    if (m_probe) {
        OnProbeDone(false);
        return;
    }
    if (!m_socket)
        return;
    DropSocket();
    LinkLost();
}

// Silence is checked only on ping ticks. With the defaults of 3000 and 5000 and no pong at all,
// the tick at 3000 ms still pings; the one at 6000 ms finds 6000 > 5000 and drops the link.
void CLink::OnPingTimer()
{
    if (!m_socket || !m_connected)
        return;
    if (m_lastPong.elapsed() > m_connection->pongMs) {
        DropSocket();
        LinkLost();
        return;
    }
    m_socket->ping();
}

// Callers drop the socket first. Without automatic reconnection the connection is finished and
// both events go out in a row; if the first callback closes the handle, CallbackOf holds back the
// second. With reconnection, only WST_EVENT_NO_TYPE is sent before a probe is scheduled.
void CLink::LinkLost()
{
    if (!m_connection->autoReconnect) {
        m_transport.SetState(*m_connection, Connection::kFinished);
        Dispatch(WST_EVENT_NO_TYPE);
        Dispatch(WST_EVENT_CLOSE);
        return;
    }
    m_transport.SetState(*m_connection, Connection::kReconnecting);
    m_announced = false;
    Dispatch(WST_EVENT_NO_TYPE);
    ScheduleProbe();
}

void CLink::ScheduleProbe()
{
    m_reconnectTimer->start(m_connection->reconnectMs);
}

// Tests only whether the server accepts a TCP connection; the WebSocket handshake is left to the
// next WST_Start. WST_EVENT_RECONN_START goes out with the first probe after a loss, not with its
// repeats.
void CLink::Probe()
{
    if (!m_announced) {
        m_announced = true;
        Dispatch(WST_EVENT_RECONN_START);
    }
    m_probe = new QTcpSocket(this);
    connect(m_probe, &QTcpSocket::connected, this, [this] { OnProbeDone(true); });
    connect(m_probe, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { OnProbeDone(false); });
    m_handshakeTimer->start(m_connection->handshakeMs);
    m_probe->connectToHost(m_connection->url.host(), static_cast<quint16>(m_connection->url.port()));
}

void CLink::OnProbeDone(bool reached)
{
    if (!m_probe)
        return;
    m_handshakeTimer->stop();
    // Signals are cut before abort, and deletion is put off, because this can run inside a signal
    // of the probe itself.
    m_probe->disconnect(this);
    m_probe->abort();
    m_probe->deleteLater();
    m_probe = nullptr;
    if (!reached) {
        ScheduleProbe();
        return;
    }
    // kReady is what allows WST_Start again; it is set before the event so that the callback may
    // call it directly.
    m_transport.SetState(*m_connection, Connection::kReady);
    Dispatch(WST_EVENT_RECONN_SUCC);
}

// Ends the socket without any event: its signals are cut before abort, or OnDisconnected could run
// for a link already given up. deleteLater is needed because callers can be inside a signal of
// this very socket. With no socket, it just stops the handshake and ping timers.
void CLink::DropSocket()
{
    m_handshakeTimer->stop();
    m_pingTimer->stop();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    m_connected = false;
}

// The callback is copied under the lock and called outside it, so it may call Start, Send or
// Close, which take the same mutex. pPayload points into the bytes passed in here and must not be
// kept after the callback returns; an empty message comes as null with length 0.
void CLink::Dispatch(int kind, const QByteArray &payload)
{
    WST_EVENT_CALLBACK callback = nullptr;
    void *user = nullptr;
    if (!m_transport.CallbackOf(*m_connection, callback, user))
        return;
    WST_EVENT event{};
    event.dwLength = static_cast<uint32_t>(payload.size());
    event.iKind = kind;
    event.pPayload = payload.isEmpty() ? nullptr : payload.constData();
    callback(m_connection->handle, &event, user);
}

// ---------------------------------------------------------------- CTransport

CTransport &CTransport::Instance()
{
    static CTransport transport;
    return transport;
}

CTransport::CTransport()
    : m_maxMessageSize(WsTransportTest::kDefaultMaxMessageSize),
      m_thread([this] { return !m_connections.empty(); }, [this] { m_links.clear(); })
{
}

CTransport::~CTransport() = default;

std::shared_ptr<Connection> CTransport::Find(int handle)
{
    auto it = m_connections.find(handle);
    return it == m_connections.end() ? nullptr : it->second;
}

// A positive count runs down, a negative one never runs out, 0 injects nothing: with times 2 the
// next two calls fail and the third goes through. The caller holds the mutex.
bool CTransport::TakeInjected(Injection &injection, int &code)
{
    if (injection.times == 0)
        return false;
    if (injection.times > 0)
        --injection.times;
    code = injection.code;
    return true;
}

int CTransport::Open(const WST_CONNECT_PARAM *param)
{
    if (param == nullptr || param->pUrl == nullptr || param->dwUrlLength == 0 ||
        param->dwUrlLength > kMaxUrlLength || param->fnCallback == nullptr) {
        CallRecorder::Record(kComponent, "WST_Open", "invalid");
        return Fail(WST_ERR_INVALID_PARAM);
    }
    const std::string text(param->pUrl, param->dwUrlLength);
    CallRecorder::Record(kComponent, "WST_Open",
                         CallRecorder::Args(text, static_cast<int>(param->byAutoReconnect), param->dwHandshakeTimeout,
                                            param->dwReconnectInterval, param->dwPingInterval,
                                            param->dwPongTimeout));
    const QUrl url(QString::fromUtf8(text.data(), static_cast<int>(text.size())), QUrl::StrictMode);
    // The port must be written out: QUrl gives -1 for a URL without one, which fails here.
    if (!url.isValid() || url.scheme() != QLatin1String("ws") || url.host().isEmpty() || url.port() < 1)
        return Fail(WST_ERR_BAD_URL);
    if (QCoreApplication::instance() == nullptr)
        return Fail(WST_ERR_NO_APPLICATION);

    auto connection = std::make_shared<Connection>();
    connection->url = url;
    connection->autoReconnect = param->byAutoReconnect != 0;
    connection->handshakeMs = OrDefault(param->dwHandshakeTimeout, kDefaultHandshakeMs);
    connection->reconnectMs = OrDefault(param->dwReconnectInterval, kDefaultReconnectMs);
    connection->pingMs = OrDefault(param->dwPingInterval, kDefaultPingMs);
    connection->pongMs = OrDefault(param->dwPongTimeout, kDefaultPongMs);
    connection->callback = param->fnCallback;
    connection->user = param->pUser;
    {
        std::lock_guard<std::mutex> lock(m_thread.Mutex());
        int code = 0;
        if (TakeInjected(m_openFailure, code))
            return Fail(code);
        int handle = m_lastHandle;
        // Searches upward from the last number given out, goes from INT_MAX to 1 and skips numbers
        // still in use, so the number of a closed handle is not given out again at once. Arriving
        // back at the start means that none is free.
        do {
            handle = handle >= INT_MAX ? 1 : handle + 1;
            if (handle == m_lastHandle)
                return Fail(WST_ERR_TOO_MANY);
        } while (m_connections.count(handle) != 0);
        m_lastHandle = handle;
        connection->handle = handle;
        m_connections[handle] = connection;
    }
    m_thread.Ensure();
    return connection->handle;
}

int CTransport::Start(int handle)
{
    CallRecorder::Record(kComponent, "WST_Start", CallRecorder::Args(handle));
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    std::shared_ptr<Connection> connection = Find(handle);
    if (!connection)
        return Fail(WST_ERR_NO_HANDLE);
    if (connection->state != Connection::kIdle && connection->state != Connection::kReady)
        return Fail(WST_ERR_BAD_STATE);
    // Set here and not in the task, so that a second WST_Start is refused at once. SetState cannot
    // be used, as it would lock the mutex already held.
    connection->state = Connection::kConnecting;
    const size_t maxSize = m_maxMessageSize.load();
    m_thread.PostLocked([this, connection, maxSize] {
        // After a reconnection probe the link exists already and is used again. m_links is reached
        // only through work handed to m_thread.
        std::unique_ptr<CLink> &link = m_links[connection->handle];
        if (!link)
            link = std::make_unique<CLink>(*this, connection);
        link->BeginHandshake(maxSize);
    });
    return 0;
}

int CTransport::Send(int handle, int opcode, int fin, const char *data, int length)
{
    CallRecorder::Record(kComponent, "WST_Send",
                         CallRecorder::Args(handle, opcode, fin, std::to_string(length) + " bytes"));
    if ((opcode != WST_EVENT_TEXT && opcode != WST_EVENT_BINARY) || fin != 1 || length < 0 ||
        (data == nullptr && length != 0))
        return Fail(WST_ERR_INVALID_PARAM);
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    std::shared_ptr<Connection> connection = Find(handle);
    if (!connection)
        return Fail(WST_ERR_NO_HANDLE);
    if (connection->state != Connection::kEstablished)
        return Fail(WST_ERR_NOT_CONNECTED);
    int code = 0;
    if (TakeInjected(m_sendFailure, code))
        return Fail(code);
    // A deep copy: the caller may reuse its buffer as soon as Send returns.
    const QByteArray bytes(data, length);
    const bool binary = opcode == WST_EVENT_BINARY;
    m_thread.PostLocked([this, handle, bytes, binary] {
        // The handle may be closed before the task runs; the message is then dropped, although
        // Send returned 1.
        auto it = m_links.find(handle);
        if (it != m_links.end())
            it->second->Send(bytes, binary);
    });
    return 1;
}

int CTransport::Close(int handle)
{
    CallRecorder::Record(kComponent, "WST_Close", CallRecorder::Args(handle));
    {
        std::lock_guard<std::mutex> lock(m_thread.Mutex());
        auto it = m_connections.find(handle);
        if (it == m_connections.end())
            return Fail(WST_ERR_NO_HANDLE);
        // The link holds its own reference to the connection and may outlive the erase below; the
        // flag makes CallbackOf refuse its further events.
        it->second->closed = true;
        m_connections.erase(it);
    }
    // From another thread this waits for a callback under way; from the
    // transport's own thread the link goes after the current event.
    m_thread.Call([this, handle] { m_links.erase(handle); });
    return 0;
}

void CTransport::SetState(Connection &connection, Connection::State state)
{
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    connection.state = state;
}

bool CTransport::CallbackOf(const Connection &connection, WST_EVENT_CALLBACK &callback, void *&user)
{
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    if (connection.closed)
        return false;
    callback = connection.callback;
    user = connection.user;
    return true;
}

void CTransport::Reset()
{
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    m_openFailure = Injection();
    m_sendFailure = Injection();
    m_maxMessageSize = WsTransportTest::kDefaultMaxMessageSize;
}

void CTransport::InjectOpenFailure(int code, int times)
{
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    m_openFailure = Injection{code, times};
}

void CTransport::InjectSendFailure(int code, int times)
{
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    m_sendFailure = Injection{code, times};
}

int CTransport::DropLinks()
{
    int count = 0;
    m_thread.Call([this, &count] {
        for (auto &entry : m_links)
            if (entry.second->Drop())
                ++count;
    });
    return count;
}

// Finished connections still count: a handle stays in the table until WST_Close removes it.
int CTransport::HandleCount()
{
    std::lock_guard<std::mutex> lock(m_thread.Mutex());
    return static_cast<int>(m_connections.size());
}

void CTransport::SetMaxMessageSize(size_t size)
{
    m_maxMessageSize = size;
}

} // namespace wstransport

// ---------------------------------------------------------------- exports

extern "C" {

int WST_Open(const WST_CONNECT_PARAM *pParam)
{
    return wstransport::CTransport::Instance().Open(pParam);
}

int WST_Start(int iHandle)
{
    return wstransport::CTransport::Instance().Start(iHandle);
}

int WST_Send(int iHandle, int iOpcode, int iFin, const char *pData, int iLength)
{
    return wstransport::CTransport::Instance().Send(iHandle, iOpcode, iFin, pData, iLength);
}

int WST_Close(int iHandle)
{
    return wstransport::CTransport::Instance().Close(iHandle);
}

int WST_GetLastError(void)
{
    return wstransport::t_lastError;
}

} // extern "C"

namespace WsTransportTest {

void Reset()
{
    wstransport::CTransport::Instance().Reset();
}
void InjectOpenFailure(int code, int times)
{
    wstransport::CTransport::Instance().InjectOpenFailure(code, times);
}
void InjectSendFailure(int code, int times)
{
    wstransport::CTransport::Instance().InjectSendFailure(code, times);
}
int DropLinks()
{
    return wstransport::CTransport::Instance().DropLinks();
}
int HandleCount()
{
    return wstransport::CTransport::Instance().HandleCount();
}
void SetMaxMessageSize(size_t size)
{
    wstransport::CTransport::Instance().SetMaxMessageSize(size);
}

} // namespace WsTransportTest
