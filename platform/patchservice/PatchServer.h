#pragma once
// The server's WebSocket side over Qt WebSockets: a listener on 127.0.0.1
// and its connections, each with its own protocol session, all on the
// server's own thread.
#include <future>
#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QThread>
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

    CPatchStore &m_store;
    quint16 m_port;
    QWebSocketServer m_server;
    std::map<QWebSocket *, std::unique_ptr<CPatchSession>> m_sessions;
};

// The thread the server lives on: run() makes the server, reports whether it
// listens, runs the event loop until quit, then closes everything.
class CServerThread : public QThread
{
public:
    CServerThread(CPatchStore &store, quint16 port);
    // Starts the thread and waits until the server listens or has failed.
    bool StartListening();
    // The server while the thread runs (use it through its thread).
    CPatchServer *Server() const { return m_server; }
    quint16 Port() const { return m_port; }

protected:
    void run() override;

private:
    CPatchStore &m_store;
    quint16 m_port;
    std::promise<bool> m_listening;
    CPatchServer *m_server = nullptr;
};

} // namespace patchservice
