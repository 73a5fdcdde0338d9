#include "SyncTimeSeam.h"

namespace Talvix {
namespace SyncTimeSeam {

namespace {
Operation g_start = nullptr;
Operation g_stop = nullptr;
} // namespace

void Connect(Operation startCheck, Operation stopCheck)
{
    g_start = startCheck;
    g_stop = stopCheck;
}

void StartCheck()
{
    if (g_start != nullptr)
        g_start();
}

void StopCheck()
{
    if (g_stop != nullptr)
        g_stop();
}

} // namespace SyncTimeSeam
} // namespace Talvix
