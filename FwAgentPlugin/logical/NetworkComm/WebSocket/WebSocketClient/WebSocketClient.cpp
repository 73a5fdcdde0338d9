#include "WebSocketClient.h"

#include <new>

#include "BoundTask.h"
#include "PluginLog.h"
#include "PluginSettings.h"
#include "WsTransport.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

#define kSource "FwAgentPlugin/logical/NetworkComm/WebSocket/WebSocketClient/WebSocketClient.cpp"

namespace FwAgentPlugin {

namespace {

// The module of the client's last errors; code 7: no established connection.
constexpr int kTransportModule = 17;
constexpr int kNotEstablished = 7;

std::atomic<uint64_t> g_lastConnectionId{0};

void Trace(const char *text)
{
    Log()->Trace(kWebSocketLogger, text,
                 ZEZOZ_LOCATION(kSource, "void FwAgentPlugin::CWebSocketClient::ReceiveData(int, void *)"));
}

// What a log line says of a message: never its text.
std::string Describe(const std::string &label, size_t length)
{
    return label.empty() ? Zezoz::FormatLogText("%zu bytes", length)
                         : Zezoz::FormatLogText("%s, %zu bytes", label.c_str(), length);
}

} // namespace

CWebSocketClient::CWebSocketClient(IWebSocketClientOwner *owner) : m_self(this), m_owner(owner) {}

CWebSocketClient::~CWebSocketClient()
{
    // Closed first: no transport callback runs once this returns. Then no
    // task posted before reaches the client.
    CloseServer();
    m_weakOwner.Invalidate();
}

std::string CWebSocketClient::BuildServerUrl(const std::string &host, unsigned short port)
{
    return "ws://" + host + ":" + std::to_string(port);
}

bool CWebSocketClient::ConnectServer(const std::string &host, unsigned short port)
{
    CloseServer();
    const std::string url = BuildServerUrl(host, port);
    const PluginSettings settings = GetPluginSettings();
    WST_CONNECT_PARAM block{};
    block.pUrl = url.c_str();
    block.dwUrlLength = static_cast<uint32_t>(url.size());
    block.byAutoReconnect = 1;
    block.dwHandshakeTimeout = static_cast<uint32_t>(settings.transportHandshakeMs);
    block.dwReconnectInterval = static_cast<uint32_t>(settings.transportReconnectMs);
    block.dwPingInterval = static_cast<uint32_t>(settings.transportPingMs);
    block.dwPongTimeout = static_cast<uint32_t>(settings.transportPongMs);
    block.fnCallback = &CWebSocketClient::OnTransportEvent;
    block.pUser = this;
    const int handle = WST_Open(&block);
    if (handle != -1) {
        // Stored before the start: events name the handle at once.
        m_handle.store(handle);
        WST_Start(handle);
        return true;
    }
    const int error = WST_GetLastError();
    Zezoz::Error::SetLastError(kTransportModule, error);
    Log()->Error(kWebSocketLogger,
                 Zezoz::FormatLogText("Failed to ConnectServer. url: %s, error code: %d.", url.c_str(), error),
                 ZEZOZ_LOCATION(kSource, "bool FwAgentPlugin::CWebSocketClient::ConnectServer(const std::string &, "
                                         "unsigned short)"));
    IWebSocketClientObserver::Param param;
    param.State = IWebSocketClientObserver::ConnectFailMsg;
    param.Error = Zezoz::Error::GetLastError();
    PostClientState(param);
    return false;
}

bool CWebSocketClient::CloseServer()
{
    const int handle = m_handle.exchange(-1);
    // Each close waits for a callback of its handle under way on the
    // transport's thread: a close event's too, when its release has not run.
    if (handle != -1)
        WST_Close(handle);
    const int closing = m_closing.exchange(-1);
    if (closing != -1)
        WST_Close(closing);
    if (handle == -1)
        return true;
    m_established = false;
    m_connectionId = 0;
    IWebSocketClientObserver::Param param;
    param.State = IWebSocketClientObserver::CloseMsg;
    PostClientState(param);
    ConnectionChanged();
    return true;
}

bool CWebSocketClient::SendMsgToServer(const std::string &text)
{
    return SendMsgToServer(text, std::string(), 0);
}

#define kSendSignature "bool FwAgentPlugin::CWebSocketClient::SendMsgToServer(const std::string &)"
bool CWebSocketClient::SendMsgToServer(const std::string &text, const std::string &label, uint64_t connection)
{
        const int handle = m_handle.load();
    if (handle == -1 || !m_established.load() || (connection != 0 && connection != m_connectionId.load())) {
        Log()->Error(kWebSocketLogger,
                     Zezoz::FormatLogText("Connect is not establish.Failed to SendMsgToServer. msg: [ %s ].",
                                          Describe(label, text.size()).c_str()),
                     ZEZOZ_LOCATION(kSource, kSendSignature));
        Zezoz::Error::SetLastError(kTransportModule, kNotEstablished);
        return false;
    }
    if (WST_Send(handle, WST_EVENT_TEXT, 1, text.data(), static_cast<int>(text.size())) == 1)
        return true;
    const int error = WST_GetLastError();
    Zezoz::Error::SetLastError(kTransportModule, error);
    Log()->Error(kWebSocketLogger,
                 Zezoz::FormatLogText("Failed to SendMsgToServer. msg: [ %s ], Error Code: [%d].",
                                      Describe(label, text.size()).c_str(), error),
                 ZEZOZ_LOCATION(kSource, kSendSignature));
    return false;
}

bool CWebSocketClient::IsConnected() const
{
    return m_handle.load() != -1 && m_established.load();
}

void CWebSocketClient::OnTransportEvent(int handle, void *event, void *user)
{
    if (handle == -1 || event == nullptr || user == nullptr)
        return;
    static_cast<CWebSocketClient *>(user)->ReceiveData(handle, event);
}

void CWebSocketClient::ReceiveData(int handle, void *event)
{
    // Events of a connection the client has let go are dropped.
    if (event == nullptr || handle == -1 || handle != m_handle.load())
        return;
    const WST_EVENT &record = *static_cast<const WST_EVENT *>(event);
    IWebSocketClientObserver::Param param;
    switch (record.iKind) {
    case WST_EVENT_NO_TYPE:
        Trace("WebSocketClient NO_TYPE");
        m_established = false;
        m_connectionId = 0;
        param.State = IWebSocketClientObserver::ConnectFailMsg;
        param.Error = Zezoz::ErrorCode{kTransportModule, kNotEstablished};
        PostClientState(param);
        ConnectionChanged();
        break;
    case WST_EVENT_TEXT:
        if (record.pPayload == nullptr || record.dwLength == 0)
            break;
        Trace("WebSocketClient TEXT_MSG");
        try {
            param.Text.assign(record.pPayload, record.dwLength);
        } catch (const std::bad_alloc &) {
            break;
        }
        param.State = IWebSocketClientObserver::TextMsg;
        param.ConnectionId = m_connectionId.load();
        PostClientState(param);
        break;
    case WST_EVENT_CLOSE: {
        Trace("WebSocketClient CLOSE_MSG");
        m_established = false;
        m_connectionId = 0;
        // Whoever takes the handle closes it: here, or CloseServer. It is
        // marked as closing first, so that a client going from now on
        // releases it itself and waits for this callback.
        m_closing.store(handle);
        int expected = handle;
        if (m_handle.compare_exchange_strong(expected, -1)) {
            param.State = IWebSocketClientObserver::CloseMsg;
            PostClientState(param);
            // Released on the worker loop: never from inside the transport's
            // own callback. A refused task releases it as it is deleted.
            Zezoz::CWeakPtrBase<CWebSocketClient> self(m_weakOwner.GetRef(), m_self);
            if (CCloseConnectionTask *task = new (std::nothrow) CCloseConnectionTask(self, handle))
                Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance()->PostTask(task);
            else
                ReleaseClosedConnection(handle);
        } else {
            // CloseServer took it and closes it.
            expected = handle;
            m_closing.compare_exchange_strong(expected, -1);
        }
        ConnectionChanged();
        break;
    }
    case WST_EVENT_ESTABLISHED:
        Trace("WebSocketClient ESTABLISH_MSG");
        m_connectionId = ++g_lastConnectionId;
        m_established = true;
        param.State = IWebSocketClientObserver::EstablishMsg;
        param.ConnectionId = m_connectionId.load();
        PostClientState(param);
        ConnectionChanged();
        break;
    case WST_EVENT_RECONN_START:
        Trace("WebSocketClient RECONN_START");
        break;
    case WST_EVENT_RECONN_SUCC:
        Trace("WebSocketClient RECONN_SUCC");
        WST_Start(handle);
        break;
    default:
        break; // kinds the client does not handle
    }
}

void CWebSocketClient::PostClientState(const IWebSocketClientObserver::Param &param)
{
    PostBoundNotification(m_weakOwner.GetRef(), m_self, &CWebSocketClient::NotifyClientState, param);
}

void CWebSocketClient::NotifyClientState(const IWebSocketClientObserver::Param &param)
{
    m_observers.Notify(&IWebSocketClientObserver::UpdateWebSocketClientState, param);
}

void CWebSocketClient::ConnectionChanged()
{
    if (m_owner != nullptr)
        m_owner->OnConnectionChanged();
}

void CWebSocketClient::ReleaseClosedConnection(int handle)
{
    int expected = handle;
    if (handle != -1 && m_closing.compare_exchange_strong(expected, -1))
        WST_Close(handle);
}

CCloseConnectionTask::~CCloseConnectionTask()
{
    Release();
}

void CCloseConnectionTask::Run()
{
    Release();
}

void CCloseConnectionTask::Release()
{
    if (m_handle == -1)
        return;
    const int handle = m_handle;
    m_handle = -1;
    // A client that is gone released the connection as it went.
    if (CWebSocketClient *client = m_client.BeginCall()) {
        client->ReleaseClosedConnection(handle);
        m_client.EndCall();
    }
}

} // namespace FwAgentPlugin
