/*
 * Carries images from other threads into a child window laid over a target window. Post and
 * PostImage leave work and the newest image under m_queueMutex; a timer on the GUI thread calls
 * TakeWork, which runs the work in order and then gives the image to Present. Present finds the
 * target by its id, creates the child window when needed and has PaintImage draw. Attach and Hide
 * set a generation number, and an image with another number is dropped. Nothing is taken until
 * Wake starts the timer.
 */
#include "avstage/Presenter.h"
#include "widgetry/QueuedCall.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QResizeEvent>
#include <QThread>

namespace Avstage {

namespace {
// Often enough for any picture rate, seldom enough to cost nothing.
constexpr int kPollMs = 5;
} // namespace

CPresenter::CPresenter(std::function<void(const QSize &)> targetSize)
    : m_targetSize(std::move(targetSize)), m_poll(this)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { TakeWork(); });
}

CPresenter::~CPresenter()
{
    Detach();
}

void CPresenter::Post(std::function<void(CPresenter &)> work)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(std::move(work));
}

void CPresenter::PostImage(const QImage &image, unsigned long generation)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_pendingImage = image;
    m_pendingGeneration = generation;
}

void CPresenter::Wake()
{
    // A QTimer may only be started on its own thread, so other threads have the start queued
    // there.
    if (QThread::currentThread() == thread())
        m_poll.start();
    else
        Widgetry::PostQueuedCall(&m_poll, qOverload<>(&QTimer::start));
}

void CPresenter::TakeWork()
{
    std::deque<std::function<void(CPresenter &)>> work;
    QImage image;
    unsigned long generation = 0;
    {
        // Both are swapped out under the lock and used after it is released, so work may call Post
        // without deadlock.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        work.swap(m_queue);
        image.swap(m_pendingImage);
        generation = m_pendingGeneration;
    }
    for (auto &w : work)
        w(*this);
    // After Attach and Hide: an image of an earlier generation is dropped.
    if (!image.isNull())
        Present(image, generation);
    if (!m_shown)
        m_poll.stop(); // nothing to show until the next Wake
}

void CPresenter::Attach(WId window, unsigned long generation)
{
    m_shown = true;
    m_generation = generation;
    m_image = QImage();
    // The same window keeps its child window and backing store. Detach zeroes m_wid, so the new id
    // is stored after it.
    if (window != m_wid) {
        Detach();
        m_wid = window;
    }
    if (QWindow *target = FindTarget())
        m_targetSize(target->size());
}

void CPresenter::Hide(unsigned long generation)
{
    m_shown = false;
    m_generation = generation;
    // Clearing the image keeps a later expose from painting it again; the child window is only
    // hidden, for the next Attach to reuse.
    m_image = QImage();
    if (m_surface)
        m_surface->hide();
}

void CPresenter::Present(const QImage &image, unsigned long generation)
{
    if (generation != m_generation)
        return;
    QWindow *target = FindTarget();
    if (!target)
        return;
    if (!m_surface) {
        m_surface = new QWindow(target); // a child: deleted with the window
        m_surface->setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        m_surface->setGeometry(QRect(QPoint(), target->size()));
        m_surface->installEventFilter(this);
        m_store.reset(new QBackingStore(m_surface));
    }
    if (!m_surface->isVisible())
        m_surface->show();
    // The image is shown stretched this once; the callback is told the size so that later images
    // can fit.
    if (image.size() != target->size())
        m_targetSize(target->size());
    m_image = image;
    PaintImage(image);
}

QImage CPresenter::LastPresented() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

int CPresenter::PresentedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

bool CPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        if (m_surface)
            m_surface->resize(size);
        m_targetSize(size);
    } else if (watched == m_surface) {
        if (event->type() == QEvent::Expose && m_surface->isExposed() && !m_image.isNull()) {
            PaintImage(m_image);
        } else if (event->type() == QEvent::PlatformSurface &&
                   static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                       QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            m_store.reset(); // before the surface it paints on
        }
    }
    return QObject::eventFilter(watched, event);
}

QWindow *CPresenter::FindTarget()
{
    // m_target empties itself when its window is destroyed, and the search by id starts over.
    if (m_target)
        return m_target;
    if (m_wid == 0)
        return nullptr;
    // Only windows that exist: asking another for its id would create it.
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window != m_surface && window->handle() && window->winId() == m_wid) {
            m_target = window;
            window->installEventFilter(this);
            return window;
        }
    }
    return nullptr;
}

void CPresenter::Detach()
{
    // The backing store goes before the window it paints on. Deleting a null m_surface does
    // nothing, as when the target took its child with it.
    m_store.reset();
    delete m_surface.data();
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = nullptr;
    m_wid = 0;
}

void CPresenter::PaintImage(const QImage &image)
{
    if (!m_store || !m_surface)
        return;
    const QRect area(QPoint(), m_surface->size());
    if (area.isEmpty())
        return;
    m_store->resize(area.size());
    m_store->beginPaint(area);
    QPaintDevice *device = m_store->paintDevice();
    {
        QPainter painter(device);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(area), image);
    }
    // Copied while the paint is still open, so m_last holds the pixels as drawn; a device that is
    // no QImage gets a scaled copy instead.
    const QImage shown = device->devType() == QInternal::Image
                             ? static_cast<QImage *>(device)->copy(area)
                             : image.scaled(area.size());
    m_store->endPaint();
    m_store->flush(area);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = shown;
    ++m_count;
}

} // namespace Avstage
