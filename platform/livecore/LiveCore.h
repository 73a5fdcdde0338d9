#pragma once
// LiveCore, the live-view logic library: started with the settings and
// local-data managers, stopped at shut-down. The stand-in keeps what it is
// given and records its calls.
#include <functional>

namespace talvix {
class ISystemManager;
class ILocalDataManager;
} // namespace talvix

namespace LiveCore {

bool InitLiveCore(talvix::ISystemManager *pSystemManager, talvix::ILocalDataManager *pLocalDataManager);
void UninitLiveCore();

// Test aids: what InitLiveCore was given (null after UninitLiveCore), and a
// hook run inside UninitLiveCore before it lets go of them.
talvix::ISystemManager *GetSystemManagerForTest();
talvix::ILocalDataManager *GetLocalDataManagerForTest();
void SetUninitHookForTest(const std::function<void()> &hook);

} // namespace LiveCore
