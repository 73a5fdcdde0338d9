#pragma once
// Process-wide record of the calls made into the stand-ins, in the order
// they were made, so that a test can check the order of calls across
// components. Secrets never reach it: callers write kSecret in their place.
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace CallRecorder {

// What a stand-in writes in place of a password, key or token.
constexpr const char *kSecret = "***";

struct Call
{
    std::string component;  // "DevlinkSDK", "EndpointGate", ...
    std::string operation;  // the function name the caller used
    std::string arguments;  // the arguments as text, comma separated
    std::thread::id thread; // the thread that made the call
    uint64_t sequence = 0;  // grows by one per call, never reused
};

// "component operation(arguments)".
std::string ToText(const Call &call);

void Record(const std::string &component, const std::string &operation,
            const std::string &arguments = std::string());

// Every call recorded since the last Clear, oldest first.
std::vector<Call> Calls();
// The same, of one component only.
std::vector<Call> Calls(const std::string &component);
// ToText of Calls(component), or of every call when component is empty.
std::vector<std::string> Texts(const std::string &component = std::string());
void Clear();

// Waits until at least count calls of that operation of that component have
// been recorded since the last Clear. False when the wait ran out first: the
// limit is only the failure case, by default the tests' bound for an event
// of another thread (two minutes), which a loaded machine never reaches.
bool WaitFor(const std::string &component, const std::string &operation, size_t count = 1,
             std::chrono::milliseconds limit = std::chrono::minutes(2));

// Argument texts: "null" for a null text, else the text in double quotes.
std::string Quote(const char *text);
std::string Quote(const std::string &text);

// The arguments as text, comma separated.
template <class... A>
std::string Args(const A &...args)
{
    std::ostringstream out;
    const char *sep = "";
    ((out << sep << args, sep = ", "), ...);
    return out.str();
}

} // namespace CallRecorder
