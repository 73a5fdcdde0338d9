#pragma once
// The plug-in's periods and waits. Production keeps the defaults; tests
// shorten them.
namespace FwAgentPlugin {

struct PluginSettings
{
    // How often sessions without a connection are connected again.
    int reconnectPeriodMs = 180000;
    // How long a device report waits for the key answer.
    int keyWaitMs = 30000;
    // The numbers the WebSocket client passes to the transport: handshake
    // time-out, reconnection interval, ping interval and pong time-out.
    int transportHandshakeMs = 30000;
    int transportReconnectMs = 2000;
    int transportPingMs = 3000;
    int transportPongMs = 5000;
};

PluginSettings GetPluginSettings();
void SetPluginSettings(const PluginSettings &settings);

} // namespace FwAgentPlugin
