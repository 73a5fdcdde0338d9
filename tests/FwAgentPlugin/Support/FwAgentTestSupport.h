#pragma once
// What the upgrade-server plug-in's tests share: waits that keep this
// thread's Qt events flowing, the host's settings, a raw WebSocket peer on
// 127.0.0.1, a recorder of session notifications, the base library's loops,
// and a program folder for the stand-in upgrade server.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QWebSocketServer>

#include "PluginSettings.h"
#include "QtWait.h"
#include "SystemConfig.h"
#include "SystemManagerInterface.h"
#include "UpgradeServerInterface.h"

class QWebSocket;

namespace fwagent_test {

using talvix::test::FreePort;
using talvix::test::WaitUntil;
// Runs this thread's events for a while (for "nothing more happens" checks).
void Pump(int ms);

// The plug-in's periods, short enough for tests.
FwAgentPlugin::PluginSettings FastSettings();

// Starts the notify and worker loops (stopped by StopLoops).
void StartLoops();
void StopLoops();
// Waits until the notify loop ran what was posted to it.
void FlushNotify();

// The host's settings as the plug-in reads them: a real settings object,
// in memory only.
class CHostSettings : public talvix::ISystemManager
{
public:
    CHostSettings(unsigned short port, bool enabled);
    talvix::ISystemConfig *GetSystemConfig() override { return &config; }
    talvix::IToolbarConfig *GetToolbarConfig() override { return nullptr; }
    // New values, then the settings' own kind-4 notification.
    void Change(unsigned short port, bool enabled);

    talvix::CSystemConfig config;
};

// A WebSocket peer of the test's own on this thread: it records what comes
// and answers through a hook.
class CRawServer
{
public:
    explicit CRawServer(unsigned short port);
    ~CRawServer();

    bool Listening() const { return m_server.isListening(); }
    unsigned short Port() const { return m_server.serverPort(); }
    // Every text received, as bytes, oldest first.
    std::vector<std::string> Texts() const { return m_texts; }
    int Connections() const { return m_connections; }
    // Sends text (as its bytes) or bytes as a binary frame to every open connection.
    void SendText(const std::string &text);
    void SendBinary(const std::string &bytes);
    // Closes every connection with a closing handshake.
    void CloseAll();

    // Called with each text received.
    std::function<void(CRawServer &, const std::string &)> onText;

private:
    QWebSocketServer m_server;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    std::vector<std::string> m_texts;
    int m_connections = 0;
};

// Every session notification, in order of arrival (any thread).
class CSessionRecorder : public talvix::IAbstractUpgradeServerObserver
{
public:
    void UpdateUpgradeServerState(const Param &param) override;
    std::vector<Param> Records() const;
    std::vector<int> Codes() const;
    // Waits (pumping) until a record of code has come; count: how many.
    bool WaitFor(int code, size_t count = 1);
    void Clear();

    // Runs inside each later notification, after it is recorded.
    void SetHook(std::function<void(const Param &)> hook);

private:
    mutable std::mutex m_mutex;
    std::vector<Param> m_records;
    std::function<void(const Param &)> m_hook;
};

// A temporary program folder made the program folder, with
// "ServerConfg.xml" naming port; left again by the destructor.
class CServerFolder
{
public:
    explicit CServerFolder(unsigned short port);
    ~CServerFolder();
    std::string Dir() const; // with '/' at the end

private:
    QTemporaryDir m_dir;
};

talvix::UpgradeDeviceInfo Device(const std::string &guid, const std::string &name, const std::string &user,
                                 const std::string &password);

} // namespace fwagent_test
