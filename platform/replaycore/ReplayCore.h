#pragma once
// ReplayCore, the playback logic library: started with the device manager,
// the settings manager and the group manager once the plug-ins are loaded,
// stopped at shut-down. The stand-in keeps what it is given and records its
// calls.
#include <functional>

namespace talvix {
class IAbstractDeviceManager;
class ISystemManager;
class IGroupManager;
} // namespace talvix

namespace ReplayCore {

// The device manager may be null.
bool InitReplayCore(talvix::IAbstractDeviceManager *pDeviceManager,
                    talvix::ISystemManager *pSystemManager, talvix::IGroupManager *pGroupManager);
void UninitReplayCore();

// Test aids: what InitReplayCore was given (null after UninitReplayCore),
// and a hook run inside UninitReplayCore before it lets go of them.
talvix::IAbstractDeviceManager *GetDeviceManagerForTest();
talvix::ISystemManager *GetSystemManagerForTest();
talvix::IGroupManager *GetGroupManagerForTest();
void SetUninitHookForTest(const std::function<void()> &hook);

} // namespace ReplayCore
