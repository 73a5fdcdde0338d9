/*
 * Holds the two manager pointers between InitLiveCore and UninitLiveCore, without owning them, and
 * reports both calls to the call recorder.
 */
#include "livecore/LiveCore.h"

#include <atomic>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"

namespace LiveCore {

namespace {
std::atomic<talvix::ISystemManager *> g_pSystemManager{nullptr};
std::atomic<talvix::ILocalDataManager *> g_pLocalDataManager{nullptr};
CallRecorder::CHook g_uninitHook;
} // namespace

bool InitLiveCore(talvix::ISystemManager *pSystemManager, talvix::ILocalDataManager *pLocalDataManager)
{
    // Only "set" or "null" is recorded for each pointer, since addresses would differ from run to
    // run. Null is accepted, and a second call replaces both pointers.
    CallRecorder::Record("LiveCore", "InitLiveCore",
                         std::string(pSystemManager ? "set" : "null") + ", " +
                             (pLocalDataManager ? "set" : "null"));
    g_pSystemManager = pSystemManager;
    g_pLocalDataManager = pLocalDataManager;
    return true;
}

void UninitLiveCore()
{
    CallRecorder::Record("LiveCore", "UninitLiveCore");
    // Must stay ahead of the clearing below, so that the hook can still read both managers through
    // the getters.
    g_uninitHook.Run();
    g_pSystemManager = nullptr;
    g_pLocalDataManager = nullptr;
}

talvix::ISystemManager *GetSystemManagerForTest() { return g_pSystemManager; }
talvix::ILocalDataManager *GetLocalDataManagerForTest() { return g_pLocalDataManager; }
void SetUninitHookForTest(const std::function<void()> &hook) { g_uninitHook.Set(hook); }

} // namespace LiveCore
