#pragma once
// The plug-in's log lines: logger names, the source location as the file
// and the function signature text, and peer texts made fit for a log line.
#include <string>

#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace FwAgentPlugin {

// The plug-in's own lines.
constexpr const char *kLogger = "FwAgentPlugin";
// The WebSocket client's lines and the session's received-text trace.
constexpr const char *kWebSocketLogger = "FwAgentPlugin.WebSocket";

inline Zezoz::CLog *Log()
{
    return Zezoz::CSingleton<Zezoz::CLog>::Instance();
}

// A text from the server as it may stand in a log line: printable ASCII,
// at most 64 characters.
std::string Printable(const std::string &text);

} // namespace FwAgentPlugin
