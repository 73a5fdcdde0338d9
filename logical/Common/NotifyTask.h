#pragma once
// Posting a change notification: a task bound by weak reference to the
// posting object, carrying its own copy of the record, run on the notify
// loop. Observers are thus never called on the stack of the change, and a
// task whose object is gone does nothing.
#include "zezoz/MessageLoop.h"
#include "zezoz/RunnableMethod.h"
#include "zezoz/Singleton.h"

namespace talvix {

template <class T, class Param>
void PostNotifyTask(Zezoz::CScopedRunnableMethodFactory<T> &factory,
                    void (T::*notify)(const Param &), const Param &param)
{
    // The loop owns the task from here on; its answer is not needed.
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(
        factory.NewRunnableMethod(notify, param));
}

} // namespace talvix
