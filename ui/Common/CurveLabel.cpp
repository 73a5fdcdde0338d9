/*
 * Keeps points at fixed x positions and scrolls the curve by handing their y values leftwards;
 * AddValue then writes the newest value at the right end and repaints, while MoveLeft alone leaves
 * the change for the next paint.
 */
#include "CurveLabel.h"

#include <QPainter>

CCurveLabel::CCurveLabel(QWidget *pParent) : QLabel(pParent)
{
    setFixedSize(209, 77);
    for (int k = 0; k < kGridLines; ++k) {
        m_horizontalPoints[k] = QPoint(-1, -1);
        m_verticalPoints[k] = QPoint(-1, -1);
    }
    // Whole-number division: 209 / 100 gives 2, so the points stand at x 0, 2, ... 200.
    const int step = width() / (kPointCount - 1);
    for (int i = 0; i < kPointCount; ++i)
        m_curvePoints[i] = QPoint(i * step, height());
}

void CCurveLabel::AddValue(int nValue)
{
    m_nValue = qMax(nValue, 0);
    MoveLeft();
    m_curvePoints[kPointCount - 1].setY(height() - m_nValue);
    repaint();
}

void CCurveLabel::MoveLeft()
{
    // Left to right, so that each y is read before it is overwritten; the last point keeps its
    // own.
    for (int i = 0; i < kPointCount - 1; ++i)
        m_curvePoints[i].setY(m_curvePoints[i + 1].y());
}

void CCurveLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0, 91, 0));
    for (int k = 0; k < kGridLines; ++k) {
        // With a height of 77 the step is 7, giving lines at y 70, 63, ... 7; the vertical ones
        // stand at x 0, 20, ... 180.
        m_horizontalPoints[k] = QPoint(0, (kGridLines - k) * (height() / kGridLines));
        m_verticalPoints[k] = QPoint(k * (width() / kGridLines), 0);
        painter.drawLine(m_horizontalPoints[k], QPoint(width(), m_horizontalPoints[k].y()));
        painter.drawLine(m_verticalPoints[k], QPoint(m_verticalPoints[k].x(), height()));
    }
    painter.setPen(QColor(255, 0, 0));
    for (int i = 0; i < kPointCount - 1; ++i)
        painter.drawLine(m_curvePoints[i], m_curvePoints[i + 1]);
}
