#pragma once
// The toolkit's pause of the calling thread.
#include <chrono>
#include <thread>

namespace Widgetry {

inline void qSleep(int nMilliseconds)
{
    if (nMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

} // namespace Widgetry
