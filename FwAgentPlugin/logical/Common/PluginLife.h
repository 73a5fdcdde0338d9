#pragma once
// Whether the plug-in is running, and the one gate that the waits of its
// session tasks sleep on: a key answer, a closed connection and the end of
// the plug-in wake them at once.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace FwAgentPlugin {

class CPluginLife
{
public:
    static CPluginLife &Instance();

    // Init: waits may sleep again.
    void Begin();
    // Uninit: every wait returns now, and later ones at once.
    void End();
    bool IsEnding();

    // Sleeps until done() answers true, the plug-in ends or the time is up;
    // answers done() at the end. done() is asked under the gate's lock: it
    // may take locks of its own, but never call out.
    bool WaitFor(std::chrono::milliseconds limit, const std::function<bool()> &done);
    // Lets every wait look again. Called with no lock held.
    void Wake();

private:
    CPluginLife() = default;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ending = false;
};

} // namespace FwAgentPlugin
