/*
 * Turns a clip's pictures into window-sized images on a thread of its own. Setters store their
 * value under one mutex and mostly wake the thread, which copies the state, then renders, scales,
 * calls the draw callback and hands the image to the sink with the mutex released. A generation
 * number, raised with each clip change, keeps a picture of the previous clip from being stored as
 * the current one.
 */
#include "avstage/FrameRenderer.h"

#include <QPainter>

#include "avstage/MediaClip.h"

namespace Avstage {

// The thread is the last member declared, so Run starts only after the mutex, flags and sink
// exist.
CFrameRenderer::CFrameRenderer(long port, std::function<void(const QImage &, unsigned long)> sink)
    : m_port(port), m_sink(std::move(sink)), m_thread([this] { Run(); })
{
}

CFrameRenderer::~CFrameRenderer()
{
    Stop();
}

void CFrameRenderer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake.notify_one();
    }
    // Joined with the mutex released, since Run needs it to see m_stop. A second call finds
    // nothing to join; a call from the render thread itself would be joining itself.
    if (m_thread.joinable())
        m_thread.join();
}

unsigned long CFrameRenderer::SetClip(std::shared_ptr<CMediaClip> clip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clip = std::move(clip);
    m_pictureSize = QSize();
    m_picture = QImage();
    m_force = m_redraw = m_waiting = false;
    // Its first picture may have been announced before it was ours.
    m_update = m_clip != nullptr;
    m_wake.notify_one();
    return ++m_generation;
}

void CFrameRenderer::SetPictureSize(const QSize &size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size == m_pictureSize)
        return;
    m_pictureSize = size;
    if (std::exchange(m_waiting, false)) {
        // A picture that came before its size was known is taken now.
        m_update = m_force = true;
        m_wake.notify_one();
    }
}

void CFrameRenderer::SetTargetSize(const QSize &size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size == m_targetSize)
        return;
    m_targetSize = size;
    m_redraw = true;
    m_wake.notify_one();
}

void CFrameRenderer::SetRegion(const QRectF &region)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_region = region;
    m_redraw = true;
    m_wake.notify_one();
}

// Does not wake the thread: the new callback paints from the next image on, and one already under
// way may still use the old pair.
void CFrameRenderer::SetDrawFun(DrawFun fun, long user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawFun = fun;
    m_user = user;
}

void CFrameRenderer::Redraw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_redraw = true;
    m_wake.notify_one();
}

QImage CFrameRenderer::Picture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_picture;
}

// Only raises a flag, because libmpv forbids calling its API from inside this callback.
void CFrameRenderer::OnUpdate(void *self)
{
    auto *renderer = static_cast<CFrameRenderer *>(self);
    std::lock_guard<std::mutex> lock(renderer->m_mutex);
    renderer->m_update = true;
    renderer->m_wake.notify_one();
}

void CFrameRenderer::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_update || m_redraw; });
        if (m_stop)
            return;
        // Cleared before unlocking, so an announcement that arrives during rendering raises the
        // flag again and gets its own pass.
        const bool update = std::exchange(m_update, false);
        const bool force = std::exchange(m_force, false);
        bool redraw = std::exchange(m_redraw, false);
        // This copy keeps the clip alive while it renders unlocked, even if SetClip replaces it.
        const std::shared_ptr<CMediaClip> clip = m_clip;
        const unsigned long generation = m_generation;
        const QSize pictureSize = m_pictureSize;
        lock.unlock();
        QImage fresh;
        bool waiting = false;
        if (update && clip)
            fresh = clip->RenderFrame(pictureSize, force, &waiting);
        lock.lock();
        if (generation != m_generation)
            continue; // the clip changed meanwhile
        if (waiting && m_pictureSize.isEmpty())
            m_waiting = true;
        else if (waiting)
            m_update = m_force = true; // the size came meanwhile
        if (!fresh.isNull()) {
            m_picture = fresh;
            redraw = true;
        }
        if (!redraw || m_picture.isNull())
            continue;
        const QImage picture = m_picture;
        const QRectF region = m_region;
        const QSize target = m_targetSize;
        const DrawFun drawFun = m_drawFun;
        const long user = m_user;
        // Callback and sink run unlocked, so they can call the setters without deadlock.
        lock.unlock();
        QImage shown = Compose(picture, region, target);
        if (drawFun) {
            QPainter painter(&shown);
            drawFun(m_port, &painter, user);
        }
        m_sink(shown, generation);
        lock.lock();
    }
}

QImage CFrameRenderer::Compose(const QImage &picture, const QRectF &region, QSize target) const
{
    if (target.isEmpty())
        target = picture.size();
    // A region of left 0.25, top 0, width 0.5, height 1 on a 1920x1080 picture gives a source 960
    // wide starting at x 480, full height.
    const QRectF source =
        region.isNull() ? QRectF(picture.rect())
                        : QRectF(region.left() * picture.width(), region.top() * picture.height(),
                                 region.width() * picture.width(), region.height() * picture.height());
    if (source == QRectF(picture.rect()) && target == picture.size())
        return picture.copy(); // drawn on below: never on the kept picture
    QImage shown(target, QImage::Format_RGB32);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fills the whole target, so a source of another shape is stretched.
    painter.drawImage(QRectF(shown.rect()), picture, source);
    return shown;
}

} // namespace Avstage
