/*
 * Wraps the entity in a CDestroyEntityTask, whose constructor invalidates it before the notify
 * loop receives the task.
 */
#include "DestroyEntityTask.h"

#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {

void PostDestroyEntity(const Zezoz::CScopedRefptr<CEntity> &entity)
{
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostDelayTask(
        new CDestroyEntityTask(entity));
}

} // namespace talvix
