/*
 * Gives the tests control of both ends of the plug-in: host settings and loops on one side, a
 * WebSocket peer and a session observer on the other. CRawServer works only while its own thread
 * runs Qt events, so a test must pump or wait before it looks at what arrived. CSessionRecorder
 * may be called from other threads and guards its records and hook with one mutex.
 */
#include "FwAgentTestSupport.h"

#include <fstream>

#include <QHostAddress>
#include <QWebSocket>

#include "zezoz/FileUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace fwagent_test {

void Pump(int ms)
{
    // The condition never holds, so the wait always lasts the full ms.
    WaitUntil([] { return false; }, ms);
}

FwAgentPlugin::PluginSettings FastSettings()
{
    // Fields not set here keep their defaults. The key wait is 200 reconnect periods long (20000
    // against 100 ms), so a test that lets it run out is slow.
    FwAgentPlugin::PluginSettings settings;
    settings.reconnectPeriodMs = 100;
    settings.keyWaitMs = 20000;
    settings.transportReconnectMs = 20;
    return settings;
}

void StartLoops()
{
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
    Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance()->Start();
}

void StopLoops()
{
    // Reverse of the start order: whatever the worker loop posts while it stops still finds the
    // notify loop running.
    Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance()->Stop();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Stop();
}

void FlushNotify()
{
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush();
}

CHostSettings::CHostSettings(unsigned short port, bool enabled)
{
    config.SetUpgradeServerPort(port);
    config.SetEnableDeviceAutoUpgrade(enabled);
}

void CHostSettings::Change(unsigned short port, bool enabled)
{
    config.SetUpgradeServerPort(port);
    config.SetEnableDeviceAutoUpgrade(enabled);
    // Posted after both values are set, so an observer that rereads the config sees the new pair.
    config.PostNotification(talvix::ISystemConfigObserver::Param(4));
}

CRawServer::CRawServer(unsigned short port)
    : m_server(QStringLiteral("raw"), QWebSocketServer::NonSecureMode)
{
    QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
        // One signal may stand for several waiting connections, hence the loop until null.
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            // Entries stay after a connection closes, so the send methods check the state first.
            m_sockets.emplace_back(socket);
            ++m_connections;
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
                const QByteArray bytes = text.toUtf8();
                m_texts.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
                // The text is stored before the hook runs; the reference passed points into
                // m_texts and lasts only until the next text is added.
                if (onText)
                    onText(*this, m_texts.back());
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, port);
}

CRawServer::~CRawServer()
{
    // Cuts the signals first: m_texts is destroyed before m_sockets, and a late signal would reach
    // the lambda after that.
    for (auto &socket : m_sockets)
        socket->disconnect();
}

void CRawServer::SendText(const std::string &text)
{
    for (auto &socket : m_sockets)
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void CRawServer::SendBinary(const std::string &bytes)
{
    for (auto &socket : m_sockets)
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->sendBinaryMessage(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

void CRawServer::CloseAll()
{
    for (auto &socket : m_sockets)
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void CSessionRecorder::UpdateUpgradeServerState(const Param &param)
{
    std::function<void(const Param &)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(param);
        hook = m_hook;
    }
    // Called on a copy and outside the lock, so the hook may itself call Records, Clear or SetHook
    // without deadlock.
    if (hook)
        hook(param);
}

void CSessionRecorder::SetHook(std::function<void(const Param &)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<CSessionRecorder::Param> CSessionRecorder::Records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::vector<int> CSessionRecorder::Codes() const
{
    std::vector<int> codes;
    for (const Param &p : Records())
        codes.push_back(p.Code);
    return codes;
}

bool CSessionRecorder::WaitFor(int code, size_t count)
{
    // Counts all records since the last Clear, including those that came before this call: codes
    // 3, 5, 3 satisfy WaitFor(3, 2) at once.
    return WaitUntil([&] {
        size_t seen = 0;
        for (int c : Codes())
            seen += c == code ? 1 : 0;
        return seen >= count;
    });
}

void CSessionRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

CServerFolder::CServerFolder(unsigned short port)
{
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir.path().toStdString());
    std::ofstream(Dir() + "ServerConfg.xml")
        << "<ServerConfig>\n  <WebSocketPort>" << port << "</WebSocketPort>\n</ServerConfig>\n";
}

CServerFolder::~CServerFolder()
{
    Zezoz::FileUtil::SetCurExeDirForTest("");
}

std::string CServerFolder::Dir() const
{
    return m_dir.path().toStdString() + "/";
}

talvix::UpgradeDeviceInfo Device(const std::string &guid, const std::string &name, const std::string &user,
                                 const std::string &password)
{
    talvix::UpgradeDeviceInfo d;
    d.Guid = guid;
    d.Name = name;
    d.Login.Address = "192.0.2.64";
    d.Login.Port = 8000;
    d.Login.UserName = user;
    d.Login.Password = password;
    return d;
}

} // namespace fwagent_test
