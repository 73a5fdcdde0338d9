#pragma once
// A notification task bound to its object by weak reference: it does
// nothing once the object is gone, and holds the object (T::HoldForTask,
// T::ReleaseAfterTask) while the method runs, so that what the method's
// callees do cannot free it under them. The release still runs inside the
// call: an object whose hold holds nothing (a client without an owner) may
// be destroyed on another thread as soon as the call ends. The release may
// destroy the object (its invalidation on this thread does not wait for
// this call); nothing touches the object after it.
#include <new>

#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"
#include "zezoz/Task.h"
#include "zezoz/WeakReference.h"

namespace FwAgentPlugin {

template <class T, class Param>
class CBoundTask : public Zezoz::CTask
{
public:
    typedef void (T::*Method)(const Param &);

    CBoundTask(const Zezoz::CWeakPtrBase<T> &target, Method method, const Param &param)
        : m_target(target), m_method(method), m_param(param)
    {
    }

    void Run() override
    {
        T *target = m_target.BeginCall();
        if (target == nullptr)
            return;
        if (target->HoldForTask()) {
            (target->*m_method)(m_param);
            target->ReleaseAfterTask();
        }
        m_target.EndCall();
    }

private:
    Zezoz::CWeakPtrBase<T> m_target;
    Method m_method;
    Param m_param;
};

// Posts (object->*method)(copy of param) to the notify loop.
template <class T, class Param>
void PostBoundNotification(const Zezoz::CWeakReference &ref, T *object, void (T::*method)(const Param &),
                           const Param &param)
{
    auto *task = new (std::nothrow) CBoundTask<T, Param>(Zezoz::CWeakPtrBase<T>(ref, object), method, param);
    if (task != nullptr)
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(task);
}

} // namespace FwAgentPlugin
