#pragma once
// The server's WebSocket side over Qt WebSockets: a listener on 127.0.0.1
// and its connections, each with its own protocol session, all on the
// server's own thread.
#include <functional>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QObject>
#include <QEventLoop>
#include <QWebSocketServer>

#include "PatchSession.h"
#include "PatchStore.h"

class QWebSocket;

namespace patchservice {

class CPatchServer : public QObject
{
public:
    CPatchServer(CPatchStore &store, quint16 port);
    ~CPatchServer() override;

    bool Listen();
    // Closes every connection (close frame flushed) and the listener.
    void CloseAll();
    // Sends to every open connection; their number.
    int Broadcast(const std::string &data, bool binary);
    // Aborts every open connection; their number.
    int DropAll();

private:
    void OnNewConnection();
    void OnText(QWebSocket *socket, const QString &message);
    void Refuse(QWebSocket *socket, PatchServiceTest::Refusal refusal);
    void Forget(QWebSocket *socket);
    // Aborts the connection without a closing handshake and forgets it.
    void Abort(QWebSocket *socket);

    CPatchStore &m_store;
    quint16 m_port;
    QWebSocketServer m_server;
    std::map<QWebSocket *, std::unique_ptr<CPatchSession>> m_sessions;
};

// The thread the server lives on, with a Qt event loop of its own. Other
// threads hand it work through a queue of its own and wake it through an
// event counter that the loop watches, never through Qt's cross-thread
// calls, and wait on promises: every hand-over is one that thread checkers
// see. At rest the thread sleeps until a socket, a timer or work needs it.
class CServerThread
{
public:
    CServerThread(CPatchStore &store, quint16 port);
    // Stops the thread when it runs.
    ~CServerThread();
    CServerThread(const CServerThread &) = delete;
    CServerThread &operator=(const CServerThread &) = delete;

    // Starts the thread and waits until the server listens or has failed
    // (then the thread has ended).
    bool Start();
    // Runs work on the server's thread and waits for its result.
    int Call(const std::function<int(CPatchServer &)> &work);
    // Closes every connection and the listener, ends the loop and joins.
    void Stop();
    quint16 Port() const { return m_port; }

private:
    void Run(std::promise<bool> &listening);
    void Post(std::function<void(CPatchServer &, QEventLoop &)> work);
    void TakeWork(CPatchServer &server, QEventLoop &loop);

    CPatchStore &m_store;
    quint16 m_port;
    // The event counter (eventfd) that Post raises; -1 when none could be made.
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_queueMutex;
    std::deque<std::function<void(CPatchServer &, QEventLoop &)>> m_queue;
};

} // namespace patchservice
