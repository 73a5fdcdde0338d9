#pragma once
// The transport behind the C functions: the table of connections, and one
// link object per connection on the transport's thread that drives its
// QWebSocket through handshake, messages, keep-alive, loss and
// reconnection.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QUrl>

#include "TransportThread.h"
#include "WsTransport.h"

class QTcpSocket;
class QTimer;
class QWebSocket;

namespace wstransport {

// One connection. The settings are fixed at WST_Open; state and closed are
// guarded by the transport's lock.
struct Connection
{
    enum State {
        kIdle,         // opened, WST_Start not yet called
        kConnecting,   // handshake under way
        kEstablished,  // the link stands
        kReconnecting, // lost; waiting for the server to be reachable
        kReady,        // reachable again: waiting for WST_Start
        kFinished,     // closed by the peer (or lost without reconnection)
    };

    int handle = -1;
    QUrl url;
    bool autoReconnect = false;
    int handshakeMs = 0;
    int reconnectMs = 0;
    int pingMs = 0;
    int pongMs = 0;
    WST_EVENT_CALLBACK callback = nullptr;
    void *user = nullptr;

    State state = kIdle;
    bool closed = false; // WST_Close was called: no callback runs any more
};

class CTransport;

// A connection's Qt side; lives on the transport's thread only.
class CLink : public QObject
{
public:
    CLink(CTransport &transport, std::shared_ptr<Connection> connection);
    ~CLink() override;

    void BeginHandshake(size_t maxMessageSize);
    void Send(const QByteArray &data, bool binary);
    // Aborts an established link as a broken network would; false when none stands.
    bool Drop();

private:
    void OnConnected();
    void OnDisconnected();
    void OnHandshakeTimeout();
    void OnPingTimer();
    void LinkLost();
    void ScheduleProbe();
    void Probe();
    void OnProbeDone(bool reached);
    void DropSocket();
    void Dispatch(int kind, const QByteArray &payload = QByteArray());

    CTransport &m_transport;
    std::shared_ptr<Connection> m_connection;
    QWebSocket *m_socket = nullptr;
    QTcpSocket *m_probe = nullptr;
    QTimer *m_handshakeTimer;
    QTimer *m_pingTimer;
    QTimer *m_reconnectTimer;
    QElapsedTimer m_lastPong;
    bool m_connected = false;   // this attempt reached the established state
    bool m_peerClosing = false; // a closing handshake began
    bool m_announced = false;   // this reconnection sent WST_EVENT_RECONN_START
};

class CTransport
{
public:
    static CTransport &Instance();

    int Open(const WST_CONNECT_PARAM *param);
    int Start(int handle);
    int Send(int handle, int opcode, int fin, const char *data, int length);
    int Close(int handle);

    // The connection state, under the lock.
    void SetState(Connection &connection, Connection::State state);
    // The callback and user value when the connection is not closed.
    bool CallbackOf(const Connection &connection, WST_EVENT_CALLBACK &callback, void *&user);

    // Test hooks.
    void Reset();
    void InjectOpenFailure(int code, int times);
    void InjectSendFailure(int code, int times);
    int DropLinks();
    int HandleCount();
    void SetMaxMessageSize(size_t size);

private:
    struct Injection
    {
        int code = 0;
        int times = 0;
    };

    CTransport();
    ~CTransport();
    std::shared_ptr<Connection> Find(int handle);
    static bool TakeInjected(Injection &injection, int &code);

    // Guarded by m_thread.Mutex().
    std::map<int, std::shared_ptr<Connection>> m_connections;
    int m_lastHandle = 0;
    Injection m_openFailure;
    Injection m_sendFailure;
    // The transport thread's own.
    std::map<int, std::unique_ptr<CLink>> m_links;
    std::atomic<size_t> m_maxMessageSize;
    // Last: it is joined (and the links go on its thread) before the
    // members above are destroyed.
    CTransportThread m_thread;
};

} // namespace wstransport
