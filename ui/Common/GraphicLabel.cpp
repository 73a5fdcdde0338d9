/*
 * Draws a bar gauge over the label's own content. SetValue turns a value into a count of lit bars
 * and repaints at once; each painting recomputes the bars' places from the current height.
 */
#include "GraphicLabel.h"

#include <QPainter>

CGraphicLabel::CGraphicLabel(QWidget *pParent) : QLabel(pParent)
{
    ResetPoints();
}

void CGraphicLabel::SetValue(int nValue)
{
    // Ten anchor points: a value of 100 or more lights all ten, not an
    // eleventh past them.
    m_nLitBars = qBound(0, nValue / 10 + 1, kBarCount);
    repaint();
}

void CGraphicLabel::ResetPoints()
{
    for (QPoint &point : m_barPoints)
        point = QPoint(-1, -1);
}

void CGraphicLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // Whole pixels: a height of 105 gives steps of 10, with anchors from 100 up to 10.
    const int step = height() / kBarCount;
    for (int i = 0; i < kBarCount; ++i)
        m_barPoints[i] = QPoint(0, (kBarCount - i) * step);
    QPainter painter(this);
    auto drawBars = [&](int count, const QColor &colour) {
        painter.setPen(colour);
        painter.setBrush(colour);
        for (int i = 0; i < count; ++i)
            painter.drawRect(2, m_barPoints[i].y() - 2, width() - 4, step - 2);
    };
    drawBars(kBarCount, QColor(0, 255, 0));
    drawBars(m_nLitBars, QColor(255, 0, 0));
}
