#pragma once
// The loops the voice broadcast controller works on, for tests: started
// before the controller is used, and taken down after it.
#include "BroadcastCtrl.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

inline Zezoz::CMessageLoopBase *NotifyLoop()
{
    return Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance();
}
inline Zezoz::CMessageLoopBase *SdkLoop()
{
    return Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance();
}

inline void StartBroadcastLoops()
{
    NotifyLoop()->Start();
    SdkLoop()->Start();
}

// The controller first: its destructor waits for what it posted.
inline void DestroyBroadcastAndLoops()
{
    Zezoz::CSingleton<CBroadcastCtrl>::DestroyInstanceForTest();
    Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::DestroyInstanceForTest();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
}

} // namespace test
} // namespace talvix
