#pragma once
// The player's video frame: the multimedia library draws the clip into its
// native window. A drag with the left button asks for a digital-zoom region
// nested in the region shown now (SignalEZoomCtrl, fractions of the whole
// picture; (1, 1, 0, 0) asks for the whole picture), and DrawZoomRect draws
// the drag's rubber band on the picture the library is about to show.
// GUI thread, except DrawZoomRect.
#include <mutex>

#include <QFrame>
#include <QPen>
#include <QPointF>
#include <QRect>

class QPainter;

class CPlayWndFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CPlayWndFrame(QWidget *pParent = nullptr);

    // On: the zoom cursor. Off: the arrow, and the whole frame is the
    // region shown.
    void SetZoomCursor(bool bOn);
    // The region shown is the whole picture at that size.
    void SetZoomRect(const QSize &size);
    // The region shown is the whole frame; asks for the whole picture.
    void ResetZoom();
    // The rubber band of the drag under way, on a device context at the
    // frame's size; nothing without one. Any thread.
    void DrawZoomRect(QPainter *hDC);

    QRect GetZoomRect() const { return m_rcZoom; }

signals:
    void SignalEZoomCtrl(float fLeft, float fTop, float fRight, float fBottom);
    void SignalDoubleClicked();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    // The dragged rectangle (frame pixels) in the pixels of the region shown.
    QRect MapRect(const QRect &dragged) const;
    void RepaintParent();

    // Guarded by m_mutex: DrawZoomRect reads them on the library's thread.
    QPointF m_ptDragStart{-1, -1};
    QPointF m_ptDragEnd{-1, -1};
    QSize m_frameSize;
    mutable std::mutex m_mutex;

    QPointF m_ptPressPos;
    bool m_bDragging = false;
    QRect m_rcZoom;
    QRect m_rcWnd;
    QPoint m_ptPress;
    QPoint m_ptCurrent;
    const QPen m_pen;
};
