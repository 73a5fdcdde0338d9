/*
 * Serves a patch store to WebSocket clients on the local machine, from a thread with its own Qt
 * event loop. Each connection gets a session that turns a text message into a reply, a refusal or
 * a dropped connection. Other threads never touch the sockets through CServerThread: they queue
 * work and raise an eventfd, and the loop then runs that work on the server's thread. The session
 * map has no lock and relies on this. Start has to succeed before work can be handed over, and
 * Stop closes the connections and joins the thread.
 */
#include "PatchServer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <QHostAddress>
#include <QSocketNotifier>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

#define kServerSource "platform/patchservice/PatchServer.cpp"

namespace patchservice {

namespace {

constexpr const char *kLogger = "PatchService";

// A peer's text as it may stand in a log line: printable ASCII, 64 at most.
std::string Printable(const std::string &text)
{
    std::string out;
    for (char c : text.substr(0, 64))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

void LogInfo(const std::string &text)
{
    // The location is fixed to OnText, so a call from another function would be logged under the
    // wrong name.
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
        kLogger, text, ZEZOZ_LOCATION(kServerSource, "void patchservice::CPatchServer::OnText(QWebSocket *, const QString &)"));
}

} // namespace

CPatchServer::CPatchServer(CPatchStore &store, quint16 port)
    : m_store(store), m_port(port), m_server(QStringLiteral("PatchService"), QWebSocketServer::NonSecureMode)
{
    // No browser page reaches the server: a handshake with an Origin is
    // refused.
    connect(&m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                // Browsers send an Origin with a WebSocket handshake, while other clients normally
                // do not. A request without one keeps Qt's default, which is to allow it.
                if (!authenticator->origin().isEmpty()) {
                    authenticator->setAllowed(false);
                    m_store.AddRefusal(PatchServiceTest::Refusal::Origin);
                }
            });
    connect(&m_server, &QWebSocketServer::newConnection, this, &CPatchServer::OnNewConnection);
}

CPatchServer::~CPatchServer()
{
    CloseAll();
}

bool CPatchServer::Listen()
{
    return m_server.listen(QHostAddress::LocalHost, m_port);
}

void CPatchServer::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied. The size cap
    // is read here, once per connection; a later change in the store reaches new connections only.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        const qint64 cap = static_cast<qint64>(m_store.MaxMessageSize());
        socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(cap));
        socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(cap));
        // The session is entered before the handlers are connected, because they look the socket
        // up in this map. The store's connection count goes up here and down wherever an entry is
        // erased, so the two must change together.
        m_sessions[socket] = std::make_unique<CPatchSession>(m_store);
        ++m_store.Connections();
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &message) { OnText(socket, message); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray &) { Refuse(socket, PatchServiceTest::Refusal::Binary); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Qt closes a connection itself for a message above the cap and
            // for a text frame that is not UTF-8.
            if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
                m_store.AddRefusal(PatchServiceTest::Refusal::Oversized);
            else if (socket->closeCode() == QWebSocketProtocol::CloseCodeWrongDatatype)
                m_store.AddRefusal(PatchServiceTest::Refusal::Malformed);
            Forget(socket);
        });
    }
}

void CPatchServer::OnText(QWebSocket *socket, const QString &message)
{
    // Deletion of a socket is deferred, so a signal can still come from one already forgotten; it
    // is ignored.
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    const QByteArray bytes = message.toUtf8();
    const CPatchSession::Reply reply = it->second->HandleText(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    // The order matters: a refusal comes before a drop, and a drop before any reply text, so
    // neither sends an answer. For a refused message only the size is logged, none of its content.
    if (reply.refused) {
        LogInfo(Zezoz::FormatLogText("Refused a message of %d bytes.", bytes.size()));
        Refuse(socket, PatchServiceTest::Refusal::Malformed);
        return;
    }
    LogInfo(Zezoz::FormatLogText("%s [%s], %d bytes.", Printable(reply.command).c_str(),
                                 Printable(reply.sequence).c_str(), bytes.size()));
    if (reply.drop) {
        Abort(socket);
        return;
    }
    if (!reply.text.empty())
        socket->sendTextMessage(QString::fromUtf8(reply.text.data(), static_cast<int>(reply.text.size())));
}

void CPatchServer::Refuse(QWebSocket *socket, PatchServiceTest::Refusal refusal)
{
    // A socket that is already forgotten is not counted or closed a second time.
    if (m_sessions.find(socket) == m_sessions.end())
        return;
    m_store.AddRefusal(refusal);
    const auto code = refusal == PatchServiceTest::Refusal::Binary ? QWebSocketProtocol::CloseCodeDatatypeNotSupported
                                                                   : QWebSocketProtocol::CloseCodePolicyViolated;
    // The close frame is flushed before the socket is given up, so that the peer can learn the
    // reason.
    socket->close(code);
    socket->flush();
    Forget(socket); // nothing more is read from it
}

// May be called twice for one socket, as closing can also raise the disconnected signal; the
// second call finds no entry. deleteLater is needed because this often runs inside a signal of
// that same socket.
void CPatchServer::Forget(QWebSocket *socket)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    m_sessions.erase(it);
    --m_store.Connections();
    socket->deleteLater();
}

void CPatchServer::CloseAll()
{
    while (!m_sessions.empty()) {
        QWebSocket *socket = m_sessions.begin()->first;
        // Disconnecting first keeps the disconnected handler from erasing the entry while this
        // loop is working on it. The socket is deleted at once because Stop quits the event loop
        // right afterwards. A second call, from the destructor, finds the map empty.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->flush();
        m_sessions.erase(m_sessions.begin());
        --m_store.Connections();
        delete socket;
    }
    m_server.close();
}

// Returns the number of connections the message was handed to, which does not tell whether the
// peers received it.
int CPatchServer::Broadcast(const std::string &data, bool binary)
{
    int count = 0;
    for (auto &entry : m_sessions) {
        if (binary)
            entry.first->sendBinaryMessage(QByteArray(data.data(), static_cast<int>(data.size())));
        else
            entry.first->sendTextMessage(QString::fromUtf8(data.data(), static_cast<int>(data.size())));
        ++count;
    }
    return count;
}

void CPatchServer::Abort(QWebSocket *socket)
{
    // Nothing more is read from it: what the peer sent after is lost.
    socket->disconnect(this);
    socket->abort();
    Forget(socket);
}

int CPatchServer::DropAll()
{
    // Counted first, since each Abort erases its entry; for the same reason the loop takes the
    // first entry anew.
    const int count = static_cast<int>(m_sessions.size());
    while (!m_sessions.empty())
        Abort(m_sessions.begin()->first);
    return count;
}

// Being non-blocking, the eventfd cannot stall the server's loop on a read when the counter is
// already zero. A failed creation is reported by Start.
CServerThread::CServerThread(CPatchStore &store, quint16 port)
    : m_store(store), m_port(port), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CServerThread::~CServerThread()
{
    // The thread has to end before the descriptor it watches is closed.
    Stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

bool CServerThread::Start()
{
    if (m_wake < 0)
        return false; // no way to hand the thread any work
    std::promise<bool> listening;
    std::future<bool> result = listening.get_future();
    m_thread = std::thread([this, &listening] { Run(listening); });
    // Waits until Run has reported, so true means the server is listening. After a failure the
    // join leaves no joinable thread, and Call and Stop then return at once.
    if (result.get())
        return true;
    m_thread.join();
    return false;
}

void CServerThread::Run(std::promise<bool> &listening)
{
    // The loop first: it gives this thread the event dispatcher that the
    // listener's socket notifier needs.
    QEventLoop loop;
    CPatchServer server(m_store, m_port);
    if (!server.Listen()) {
        listening.set_value(false);
        return;
    }
    // Work handed over raises the counter; a raise before the notifier
    // exists leaves it readable, so nothing posted early is missed.
    QSocketNotifier wake(m_wake, QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, [&] {
        uint64_t count = 0;
        // The read resets the counter to zero. Several raises may arrive as one activation, which
        // is enough because TakeWork empties the whole queue.
        while (::read(m_wake, &count, sizeof count) < 0 && errno == EINTR) {
        }
        TakeWork(server, loop);
    });
    listening.set_value(true);
    loop.exec();
}

// The work is queued before the counter is raised, so the woken thread finds it there.
void CServerThread::Post(std::function<void(CPatchServer &, QEventLoop &)> work)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(work));
    }
    const uint64_t one = 1;
    while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CServerThread::TakeWork(CPatchServer &server, QEventLoop &loop)
{
    std::deque<std::function<void(CPatchServer &, QEventLoop &)>> work;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Swapping the queue out lets the work run without the lock, so an item may itself call
        // Post. Anything added meanwhile raises the counter again.
        work.swap(m_queue);
    }
    for (auto &w : work)
        w(server, loop);
}

// Runs the work on the server's thread and waits for its result, which is why capturing locals by
// reference is sound. Calling it from that thread would wait for itself forever. Without a running
// thread it returns 0.
int CServerThread::Call(const std::function<int(CPatchServer &)> &work)
{
    if (!m_thread.joinable())
        return 0;
    std::promise<int> done;
    std::future<int> result = done.get_future();
    Post([&](CPatchServer &server, QEventLoop &) { done.set_value(work(server)); });
    return result.get();
}

void CServerThread::Stop()
{
    if (!m_thread.joinable())
        return;
    // Closing happens on the server's thread, where the sockets live. Work queued earlier runs
    // first, in order.
    Post([](CPatchServer &server, QEventLoop &loop) {
        server.CloseAll();
        loop.quit();
    });
    m_thread.join();
}

} // namespace patchservice
