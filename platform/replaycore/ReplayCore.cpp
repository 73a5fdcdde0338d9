/*
 * Three manager pointers are kept in atomics, so the getters may run on another thread than start
 * and stop. The pointers are only borrowed: nothing here deletes them.
 */
#include "replaycore/ReplayCore.h"

#include <atomic>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"

namespace ReplayCore {

namespace {
std::atomic<talvix::IAbstractDeviceManager *> g_pDeviceManager{nullptr};
std::atomic<talvix::ISystemManager *> g_pSystemManager{nullptr};
std::atomic<talvix::IGroupManager *> g_pGroupManager{nullptr};
CallRecorder::CHook g_uninitHook;
} // namespace

bool InitReplayCore(talvix::IAbstractDeviceManager *pDeviceManager,
                    talvix::ISystemManager *pSystemManager, talvix::IGroupManager *pGroupManager)
{
    // Records which pointers were given, not their addresses: a null device manager with the other
    // two present gives "null, set, set".
    CallRecorder::Record("ReplayCore", "InitReplayCore",
                         std::string(pDeviceManager ? "set" : "null") + ", " +
                             (pSystemManager ? "set" : "null") + ", " + (pGroupManager ? "set" : "null"));
    // Each store is atomic, the three together are not: a reader in between can see a new device
    // manager beside an old group manager.
    g_pDeviceManager = pDeviceManager;
    g_pSystemManager = pSystemManager;
    g_pGroupManager = pGroupManager;
    return true;
}

void UninitReplayCore()
{
    CallRecorder::Record("ReplayCore", "UninitReplayCore");
    g_uninitHook.Run();
    g_pDeviceManager = nullptr;
    g_pSystemManager = nullptr;
    g_pGroupManager = nullptr;
}

talvix::IAbstractDeviceManager *GetDeviceManagerForTest() { return g_pDeviceManager; }
talvix::ISystemManager *GetSystemManagerForTest() { return g_pSystemManager; }
talvix::IGroupManager *GetGroupManagerForTest() { return g_pGroupManager; }
void SetUninitHookForTest(const std::function<void()> &hook) { g_uninitHook.Set(hook); }

} // namespace ReplayCore
