#pragma once
// The toolkit's wait watcher, reached through CUiSingleton<CWaitWatcher>:
// runs a piece of work on Qt's global thread pool while a modal wait dialog
// (CChaseDialog) keeps the user out, and returns when the work is done. The
// GUI thread's events keep flowing meanwhile: what the work posts or signals
// back (queued) is handled while it runs.
#include <atomic>

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "widgetry/ChaseDialog.h"
#include "widgetry/UiSingleton.h"

namespace Widgetry {

class CWaitWatcher
{
public:
    // GUI thread. Runs (pObject->*pFunction)() on a pool thread under a
    // CChaseDialog(pParent, strAnimation, strText, not cancellable); returns
    // after it has finished.
    template <class T>
    void WaitWithChaseDialog(T *pObject, void (T::*pFunction)(), QWidget *pParent, const QString &strAnimation,
                             const QString &strText)
    {
        // On the heap: the parent may go while the dialog runs.
        QPointer<CChaseDialog> dialog = new CChaseDialog(pParent, strAnimation, strText, false);
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, SIGNAL(finished()), dialog.data(), SLOT(OnStopChaseByAccept()));
        // The hand-over of the work's inputs and findings, in our own code
        // as well as in the pool's, so that race checkers see it.
        std::atomic<int> handOver{0};
        handOver.store(1, std::memory_order_release);
        // A future that has finished already still reports finished.
        watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [&handOver, pObject, pFunction] {
            (void)handOver.load(std::memory_order_acquire);
            (pObject->*pFunction)();
            handOver.store(2, std::memory_order_release);
        }));
        dialog->exec();
        watcher.disconnect();
        watcher.waitForFinished();
        (void)handOver.load(std::memory_order_acquire);
        delete dialog.data();
    }
};

} // namespace Widgetry
