#pragma once
// Debugger output. Without a sink the text goes nowhere, as on a machine
// without a debugger attached; tests install a sink to read it back.
#include <functional>
#include <string>

namespace winshim {

void OutputDebugStringA(const char *text);

using DebugOutputSink = std::function<void(const std::string &text)>;

namespace testing {
// Installs the sink (an empty one discards) and returns the previous one.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);
} // namespace testing

} // namespace winshim
