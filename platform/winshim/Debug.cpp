#include "winshim/Debug.h"

#include <memory>
#include <mutex>

namespace winshim {
namespace {
std::mutex g_mutex;
std::shared_ptr<const DebugOutputSink> g_sink;
} // namespace

void OutputDebugStringA(const char *text)
{
    if (!text)
        return;
    std::shared_ptr<const DebugOutputSink> sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = g_sink;
    }
    // The sink runs outside the lock: it may print, or call back in.
    if (sink && *sink)
        (*sink)(std::string(text));
}

namespace testing {
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink)
{
    auto next = std::make_shared<const DebugOutputSink>(std::move(sink));
    std::lock_guard<std::mutex> lock(g_mutex);
    DebugOutputSink previous = g_sink ? *g_sink : DebugOutputSink();
    g_sink = std::move(next);
    return previous;
}
} // namespace testing

} // namespace winshim
