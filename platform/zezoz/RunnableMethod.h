#pragma once
// Tasks that call a member function of an object that may be gone by the
// time the task runs: the factory is a member of the object, and its
// destruction (or RevokeAll) turns every task it made into a no-op.
#include <tuple>
#include <type_traits>
#include <utility>

#include "zezoz/Noncopyable.h"
#include "zezoz/Task.h"
#include "zezoz/WeakReference.h"

namespace Zezoz {

template <class T>
class CScopedRunnableMethodFactory : public CNoncopyable
{
public:
    // Method: a member function pointer of T; Params: std::tuple of the
    // task's own copies of the arguments.
    template <class Method, class Params>
    class RunnableMethod : public CCancelableTask
    {
    public:
        RunnableMethod(const CWeakPtrBase<T> &obj, Method meth, Params params)
            : m_obj(obj), m_meth(meth), m_params(std::move(params))
        {
        }

        void Run() override
        {
            T *obj = m_obj.BeginCall();
            if (obj == nullptr)
                return;
            struct End
            {
                const CWeakPtrBase<T> &ptr;
                ~End() { ptr.EndCall(); }
            } end{m_obj};
            std::apply([&](auto &...args) { (obj->*m_meth)(args...); }, m_params);
        }

        void Cancel() override { m_obj.reset(); }

    private:
        CWeakPtrBase<T> m_obj;
        Method m_meth;
        Params m_params;
    };

    explicit CScopedRunnableMethodFactory(T *object) : m_object(object) {}
    ~CScopedRunnableMethodFactory() { RevokeAll(); }

    // A new task calling (object->*method)(copies of args...). The caller
    // owns it until it is posted.
    template <class Method, class... Args>
    CCancelableTask *NewRunnableMethod(Method method, const Args &...args)
    {
        typedef std::tuple<std::decay_t<Args>...> Params;
        return new RunnableMethod<Method, Params>(CWeakPtrBase<T>(m_owner.GetRef(), m_object),
                                                  method, Params(args...));
    }

    // Every task made so far does nothing when it runs.
    void RevokeAll() { m_owner.Invalidate(); }
    // True while no task made since the last RevokeAll is alive.
    bool empty() const { return !m_owner.HasRefs(); }

private:
    T *const m_object;
    CWeakReferenceOwner m_owner;
};

} // namespace Zezoz
