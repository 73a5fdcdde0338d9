#pragma once
// A call handed to another thread's event loop: run there, after what was
// posted to it before, and dropped if its context is gone by then.
//
// Qt orders the hand-over under its own locks, which ThreadSanitizer cannot
// see (Qt is not built for it): it would take the call's captures, written
// here and read on the context's thread, for a race. Only the hand-over is
// left out of its record: the call is built first, where every access
// counts, and then moved into Qt's call object and posted with this
// thread's accesses ignored, until the post returns or throws.
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace Widgetry {

namespace QueuedCallDetail {

// This thread's accesses left out of ThreadSanitizer's record while it lives.
class CUnrecorded
{
public:
    CUnrecorded()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_begin();
#endif
    }
    ~CUnrecorded()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_end();
#endif
    }
    CUnrecorded(const CUnrecorded &) = delete;
    CUnrecorded &operator=(const CUnrecorded &) = delete;
};

} // namespace QueuedCallDetail

template <class Context, class Fn>
void PostQueuedCall(Context *context, Fn &&fn)
{
    using Call = std::decay_t<Fn>;
    if constexpr (std::is_member_function_pointer_v<Call>) {
        PostQueuedCall(context, [context, fn] { (context->*fn)(); });
    } else {
        Call call(std::forward<Fn>(fn));
        const QueuedCallDetail::CUnrecorded handOver;
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }
}

} // namespace Widgetry
