/*
 * Two flags, selected and hovered, feed one paint step; either is enough for the lighter frame,
 * and each change asks for a repaint.
 */
#include "PicLabel.h"

#include <QPainter>

namespace Talvix {

CPicLabel::CPicLabel(QWidget *pParent) : Widgetry::CLabel(pParent)
{
    connect(this, SIGNAL(SignalMouseEnter()), this, SLOT(OnMouseEnter()));
    connect(this, SIGNAL(SignalMouseLeave()), this, SLOT(OnMouseLeave()));
}

void CPicLabel::SetSelected(bool bSelected)
{
    m_bSelected = bSelected;
    update();
}

void CPicLabel::OnMouseEnter()
{
    setCursor(Qt::PointingHandCursor);
    m_bHover = true;
    update();
}

void CPicLabel::OnMouseLeave()
{
    setCursor(Qt::ArrowCursor);
    m_bHover = false;
    update();
}

void CPicLabel::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before the base class paints the same widget, over the
        // frame.
        QPainter painter(this);
        const int grey = (m_bSelected || m_bHover) ? 254 : 210;
        painter.setPen(QColor(grey, grey, grey));
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
    Widgetry::CLabel::paintEvent(event);
}

} // namespace Talvix
