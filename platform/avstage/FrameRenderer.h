#pragma once
// The player's render thread: takes each new picture of the clip at the
// picture's own size, cuts the display region out of it, scales that to the
// window's size, lets the draw callback paint on the result and hands it on.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QImage>
#include <QRectF>
#include <QSize>

#include "avstage/PlayLocalFile.h"

namespace Avstage {

class CMediaClip;

class CFrameRenderer
{
public:
    // sink(image, generation) gets every image to show, on the render thread.
    CFrameRenderer(long port, std::function<void(const QImage &, unsigned long)> sink);
    // Stop.
    ~CFrameRenderer();
    // Ends the thread; no draw callback and no sink call after it returns.
    void Stop();

    // The clip whose pictures to show (null: none). Forgets the last picture
    // and answers the new generation; an image still under way for an
    // earlier one reaches the sink with that one's number.
    unsigned long SetClip(std::shared_ptr<CMediaClip> clip);
    void SetPictureSize(const QSize &size);
    // The window's size; empty: the picture's own size.
    void SetTargetSize(const QSize &size);
    // Fractions of the picture; a null rectangle is the whole picture.
    void SetRegion(const QRectF &region);
    void SetDrawFun(DrawFun fun, long user);
    // Shows the last picture again.
    void Redraw();
    // The last picture at its own size; null when there is none.
    QImage Picture();

    // libmpv's announcement of a new picture (any thread).
    static void OnUpdate(void *self);

private:
    void Run();
    QImage Compose(const QImage &picture, const QRectF &region, QSize target) const;

    const long m_port;
    const std::function<void(const QImage &, unsigned long)> m_sink;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_update = false; // libmpv has something new
    bool m_force = false;  // render even when libmpv has nothing new
    bool m_waiting = false; // a new picture waits for its size
    bool m_redraw = false; // show the last picture again
    std::shared_ptr<CMediaClip> m_clip;
    unsigned long m_generation = 0;
    QSize m_pictureSize;
    QSize m_targetSize;
    QRectF m_region;
    DrawFun m_drawFun = nullptr;
    long m_user = 0;
    QImage m_picture;
    std::thread m_thread;
};

} // namespace Avstage
