/*
 * Turns mouse drags on the frame into requests for a zoom region. The frame filters its own
 * events: a press records the start, each move stores the band's two ends as fractions of the
 * frame, and the release sends the dragged rectangle through MapRect and emits the result.
 * m_rcZoom keeps the region between drags, so the next drag is measured inside it. The band's ends
 * and the frame size are shared with DrawZoomRect and are touched only under m_mutex.
 */
#include "PlayWndFrame.h"

#include <QBitmap>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {
// A mapped edge never starts closer than this to the frame's right or
// bottom edge, and a mapped region is never narrower or lower than this.
const int kZoomMargin = 4;
const char kZoomCursor[] = ":/Talvix/PTZ/Images/Public/Component/PTZ/EZoom.png";
} // namespace

CPlayWndFrame::CPlayWndFrame(QWidget *pParent)
    : QFrame(pParent), m_pen(QColor(172, 168, 168), 1, Qt::SolidLine)
{
    // An object may filter itself: eventFilter then sees each event before the widget's own
    // handlers do.
    installEventFilter(this);
}

void CPlayWndFrame::SetZoomCursor(bool bOn)
{
    if (bOn) {
        const QPixmap picture(QString::fromLatin1(kZoomCursor));
        // The hot spot lies at (11, 11) in the picture; if the picture cannot be loaded, a plain
        // cross still marks the zoom mode.
        setCursor(picture.isNull() ? QCursor(Qt::CrossCursor) : QCursor(picture, 11, 11));
        return;
    }
    setCursor(Qt::ArrowCursor);
    // Only the stored region goes back to the whole frame; unlike ResetZoom, no signal is emitted.
    m_rcZoom = QRect(0, 0, width(), height());
}

void CPlayWndFrame::SetZoomRect(const QSize &size)
{
    m_rcZoom = QRect(QPoint(0, 0), size);
}

void CPlayWndFrame::ResetZoom()
{
    m_rcWnd = QRect(0, 0, width(), height());
    m_rcZoom = m_rcWnd;
    emit SignalEZoomCtrl(1.0f, 1.0f, 0.0f, 0.0f);
}

void CPlayWndFrame::DrawZoomRect(QPainter *hDC)
{
    // The shared values are copied under the lock and drawn after it is released, so painting
    // never holds up the GUI thread's mouse handling. An end at (-1, -1) means no drag is under
    // way.
    QPointF start;
    QPointF end;
    QSize size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        start = m_ptDragStart;
        end = m_ptDragEnd;
        size = m_frameSize;
    }
    if (hDC == nullptr || start == QPointF(-1, -1) || end == QPointF(-1, -1))
        return;
    const int x1 = int(start.x() * size.width());
    const int y1 = int(start.y() * size.height());
    // Keeps the right and bottom lines inside the picture: at a width of 400, an end fraction of
    // 1.0 gives 400 and is drawn at 398.
    const int x2 = qMin(int(end.x() * size.width()), size.width() - 2);
    const int y2 = qMin(int(end.y() * size.height()), size.height() - 2);
    hDC->save();
    hDC->setPen(m_pen);
    hDC->setBrush(Qt::NoBrush);
    hDC->drawLine(x1, y1, x1, y2);
    hDC->drawLine(x1, y1, x2, y1);
    hDC->drawLine(x2, y2, x2, y1);
    hDC->drawLine(x2, y2, x1, y2);
    hDC->restore();
}

QRect CPlayWndFrame::MapRect(const QRect &dragged) const
{
    // Scales the drag by region size over frame size, then shifts it by the region's origin. In a
    // 400x200 frame showing (100, 50, 200, 100), a drag of (200, 100, 100, 50) gives x = 100 + 200
    // / 400 * 200 = 200, y = 100, and a size of 50x25. A frame without width or height keeps the
    // old region, as the divisions need both.
    const float wndWidth = float(m_rcWnd.width());
    const float wndHeight = float(m_rcWnd.height());
    if (wndWidth <= 0 || wndHeight <= 0)
        return m_rcZoom;
    int x = int(m_rcZoom.x() + m_rcWnd.x() + dragged.x() / wndWidth * m_rcZoom.width());
    if (x > m_rcWnd.x() + m_rcWnd.width() - kZoomMargin)
        x = m_rcWnd.x() + m_rcWnd.width() - kZoomMargin;
    int y = int(m_rcZoom.y() + m_rcWnd.y() + dragged.y() / wndHeight * m_rcZoom.height());
    if (y > m_rcWnd.y() + m_rcWnd.height() - kZoomMargin)
        y = m_rcWnd.y() + m_rcWnd.height() - kZoomMargin;
    const int w = int(dragged.width() / wndWidth * m_rcZoom.width());
    const int h = int(dragged.height() / wndHeight * m_rcZoom.height());
    // Too small a result keeps the region as it is: with 50 of 400 pixels shown, a drag 25 wide
    // maps to 3.
    if (w < kZoomMargin || h < kZoomMargin)
        return m_rcZoom;
    return QRect(x, y, w, h);
}

void CPlayWndFrame::RepaintParent()
{
    if (QWidget *parent = parentWidget())
        parent->repaint();
}

bool CPlayWndFrame::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched != this)
        return QFrame::eventFilter(pWatched, pEvent);
    // Taken afresh at each event, so the mapping below uses the frame's present size.
    m_rcWnd = QRect(0, 0, width(), height());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frameSize = size();
    }
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(pEvent);
        // buttons() holds all pressed buttons, so a drag starts only when the left one is down
        // alone.
        if (mouse->buttons() == Qt::LeftButton) {
            m_ptPress = mouse->pos();
            m_ptCurrent = mouse->pos();
            m_ptPressPos = mouse->localPos();
            m_bDragging = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_bDragging || width() <= 0 || height() <= 0)
            break;
        auto *mouse = static_cast<QMouseEvent *>(pEvent);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Fractions let DrawZoomRect scale the band by the frame size it reads. The end is
            // bounded because Qt keeps sending moves to the pressed widget when the mouse leaves
            // it.
            m_ptDragStart = QPointF(m_ptPressPos.x() / width(), m_ptPressPos.y() / height());
            m_ptDragEnd = QPointF(qBound(0.0, mouse->localPos().x() / width(), 1.0),
                                  qBound(0.0, mouse->localPos().y() / height(), 1.0));
        }
        m_ptCurrent = mouse->pos();
        RepaintParent();
        break;
    }
    case QEvent::MouseButtonRelease: {
        // Only the release of a drag begun here asks for a region: a lone
        // release (of another button) would apply the last drag again.
        if (!m_bDragging)
            break;
        // m_ptCurrent is the last move's position and may lie outside the frame; here it is pulled
        // back to the last pixel.
        if (m_ptCurrent.x() >= m_rcWnd.width())
            m_ptCurrent.setX(m_rcWnd.width() - 1);
        if (m_ptCurrent.y() >= m_rcWnd.height())
            m_ptCurrent.setY(m_rcWnd.height() - 1);
        // Only a drag to the right and down zooms in. A plain click leaves both points equal, and
        // it, like a drag the other way, goes back to the whole picture.
        if (m_ptPress.x() < m_ptCurrent.x() && m_ptPress.y() < m_ptCurrent.y()) {
            m_rcZoom = MapRect(QRect(m_ptPress.x(), m_ptPress.y(), m_ptCurrent.x() - m_ptPress.x(),
                                     m_ptCurrent.y() - m_ptPress.y()));
            const float wndWidth = float(m_rcWnd.width());
            const float wndHeight = float(m_rcWnd.height());
            // The region (200, 100, 50, 25) in a 400x200 frame is sent as (0.5, 0.5, 0.625,
            // 0.625).
            emit SignalEZoomCtrl(m_rcZoom.x() / wndWidth, m_rcZoom.y() / wndHeight,
                                 (m_rcZoom.x() + m_rcZoom.width()) / wndWidth,
                                 (m_rcZoom.y() + m_rcZoom.height()) / wndHeight);
        } else {
            m_rcZoom = m_rcWnd;
            emit SignalEZoomCtrl(1.0f, 1.0f, 0.0f, 0.0f);
        }
        m_bDragging = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared before the repaint, so that the band is no longer drawn.
            m_ptDragStart = QPointF(-1, -1);
            m_ptDragEnd = QPointF(-1, -1);
        }
        RepaintParent();
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Qt sends this event in place of the second press, so no drag starts and the release that
        // follows is ignored above.
        emit SignalDoubleClicked();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(pWatched, pEvent);
}
