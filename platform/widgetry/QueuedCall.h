#pragma once
// A call handed to another thread's event loop: run there, after what was
// posted to it before, and dropped if its context is gone by then.
//
// Qt orders the hand-over under its own locks, which ThreadSanitizer cannot
// see (Qt is not built for it): it would take the call's captures, written
// here and read on the context's thread, for a race. The writes that build
// the call are left out of its record; what the call then reads on its own
// thread is still checked against everything else.
#include <utility>

#include <QMetaObject>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace Widgetry {

template <class Context, class Fn>
void PostQueuedCall(Context *context, Fn &&fn)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
#endif
    QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::QueuedConnection);
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_end();
#endif
}

} // namespace Widgetry
