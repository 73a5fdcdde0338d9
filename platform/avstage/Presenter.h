#pragma once
// Shows the player's images in the window given to StartPlay: a child
// window of its own over the whole of it, with its own backing store, that
// lets every mouse event through to the window below. Lives on the GUI
// thread. The other threads hand it work through a queue of its own, which
// the GUI thread takes every few milliseconds while a clip is shown, never
// through Qt's cross-thread calls: every hand-over is one that thread
// checkers see.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

class QBackingStore;

namespace Avstage {

class CPresenter : public QObject
{
public:
    // targetSize(size) is told the window's size whenever it changes.
    explicit CPresenter(std::function<void(const QSize &)> targetSize);
    ~CPresenter() override;

    // From any thread: work runs on the GUI thread, in order, once the queue
    // is taken; dropped when the presenter is gone by then.
    void Post(std::function<void(CPresenter &)> work);
    // From any thread: the image to show next; it replaces one not yet
    // taken, so that a busy GUI thread skips pictures instead of queueing them.
    void PostImage(const QImage &image, unsigned long generation);
    // Takes the queue from now until Hide; from another thread than the
    // GUI thread it asks that thread to.
    void Wake();

    // Images of this generation go into the window with that id (0: none).
    void Attach(WId window, unsigned long generation);
    // Takes the picture off the window; images of earlier generations are
    // dropped.
    void Hide(unsigned long generation);
    void Present(const QImage &image, unsigned long generation);

    // What the last Present put into the window, and how many it put.
    QImage LastPresented() const;
    int PresentedCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TakeWork();
    QWindow *FindTarget();
    void Detach();
    void PaintImage(const QImage &image);

    const std::function<void(const QSize &)> m_targetSize;
    std::mutex m_queueMutex;
    std::deque<std::function<void(CPresenter &)>> m_queue;
    QImage m_pendingImage;
    unsigned long m_pendingGeneration = 0;
    QTimer m_poll;
    bool m_shown = false; // between Attach and Hide
    WId m_wid = 0;
    unsigned long m_generation = 0;
    QPointer<QWindow> m_target;
    QPointer<QWindow> m_surface;
    std::unique_ptr<QBackingStore> m_store;
    QImage m_image; // shown now; painted again on expose
    mutable std::mutex m_mutex;
    QImage m_last;
    int m_count = 0;
};

} // namespace Avstage
