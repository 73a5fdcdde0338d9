/*
 * Forwards start and stop requests to connected functions, or to the CSyncTimeMgr instance where
 * none is set.
 */
#include "SyncTimeSeam.h"

#include "SyncTimeMgr.h"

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
    else
        CSyncTimeMgr::Instance()->StartCheck();
}

void StopCheck()
{
    // Tested apart from g_start: with only a start operation connected, this still stops the
    // synchroniser.
    if (g_stop != nullptr)
        g_stop();
    else
        CSyncTimeMgr::Instance()->StopCheck();
}

} // namespace SyncTimeSeam
} // namespace Talvix
