#pragma once
// The plug-in's connection to the local upgrade server over the WebSocket
// transport. Transport events arrive on the transport's thread and are
// passed on to the observers as tasks on the notify loop; handle and
// established are atomic, and a handle is taken by exchange so that it is
// closed exactly once.
#include <atomic>
#include <cstdint>
#include <string>

#include "PluginObserverList.h"
#include "WebSocketClientObserver.h"
#include "zezoz/Task.h"
#include "zezoz/WeakReference.h"

namespace FwAgentPlugin {

class CWebSocketClient
{
public:
    // owner may be null (then notifications are not tied to anything).
    explicit CWebSocketClient(IWebSocketClientOwner *owner = nullptr);
    // Closes the connection; no callback or notification reaches the
    // client afterwards (a close event's callback under way is waited for).
    ~CWebSocketClient();
    CWebSocketClient(const CWebSocketClient &) = delete;
    CWebSocketClient &operator=(const CWebSocketClient &) = delete;

    // Closes any current connection, then opens host:port. True when the
    // transport took the open request; the connection stands only once
    // EstablishMsg comes.
    bool ConnectServer(const std::string &host, unsigned short port);
    // Closes the current connection, and releases a connection the peer
    // closed whose close task has not run yet; always true.
    bool CloseServer();
    // Sends one text message (sent as it is, its length in bytes).
    bool SendMsgToServer(const std::string &text);
    // The same; label names the message in log lines, and a connection
    // other than 0 makes the send fail unless that connection still stands.
    bool SendMsgToServer(const std::string &text, const std::string &label, uint64_t connection);

    bool IsConnected() const;
    bool IsClosed() const { return m_handle.load() == -1; }
    // The established connection's number; 0 when none stands.
    uint64_t GetConnectionId() const { return m_connectionId.load(); }

    // One transport event (from the transport's callback).
    void ReceiveData(int handle, void *event);
    // Releases handle, a connection the peer closed, unless CloseServer
    // released it first (the close task's work).
    void ReleaseClosedConnection(int handle);

    bool RegisterObserver(IWebSocketClientObserver *observer) { return m_observers.Register(observer); }
    bool UnregisterObserver(IWebSocketClientObserver *observer) { return m_observers.Unregister(observer); }
    bool UnregisterObserverSync(IWebSocketClientObserver *observer) { return m_observers.UnregisterSync(observer); }

    static std::string BuildServerUrl(const std::string &host, unsigned short port);
    // The transport's callback.
    static void OnTransportEvent(int handle, void *event, void *user);

    // A notification runs while the owner is held, so that the owner (and
    // the client with it) cannot go while an observer runs.
    bool HoldForTask() { return m_owner == nullptr || m_owner->HoldOwner(); }
    void ReleaseAfterTask()
    {
        if (m_owner != nullptr)
            m_owner->ReleaseOwner(); // may delete the owner and the client
    }
    void NotifyClientState(const IWebSocketClientObserver::Param &param);

private:
    void PostClientState(const IWebSocketClientObserver::Param &param);
    void ConnectionChanged();

    Zezoz::CWeakReferenceOwner m_weakOwner;
    CWebSocketClient *const m_self;
    CObserverList<IWebSocketClientObserver> m_observers;
    std::atomic<int> m_handle{-1};
    // A connection the peer closed that the transport has not released:
    // the close task releases it, or CloseServer when it comes first. Set
    // before the close event lets the handle go, so that the destructor
    // always finds it and waits for that event's callback.
    std::atomic<int> m_closing{-1};
    std::atomic<bool> m_established{false};
    std::atomic<uint64_t> m_connectionId{0};
    IWebSocketClientOwner *const m_owner;
};

// Releases a connection the peer closed on the worker loop, through the
// client while it exists (a client that goes first has released it, and
// waits for a release under way). A task that is never run (the loop
// refused it) releases the connection when it is deleted.
class CCloseConnectionTask : public Zezoz::CTask
{
public:
    CCloseConnectionTask(const Zezoz::CWeakPtrBase<CWebSocketClient> &client, int handle)
        : m_client(client), m_handle(handle)
    {
    }
    ~CCloseConnectionTask() override;
    void Run() override;

private:
    void Release();

    Zezoz::CWeakPtrBase<CWebSocketClient> m_client;
    int m_handle;
};

} // namespace FwAgentPlugin
