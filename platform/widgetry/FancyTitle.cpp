/*
 * Turns mouse events on the title strip into window moves, clicks and size toggles. A left press
 * records where the window was held, moves keep that offset under the pointer, and the release
 * counts as a click if the window has not moved. Each mouse handler passes the event on to QWidget
 * at its end.
 */
#include "widgetry/FancyTitle.h"

#include <QMouseEvent>

#include "widgetry/WidgetSizeFactory.h"

namespace Widgetry {

CFancyTitle::CFancyTitle(QWidget *pParent) : QWidget(pParent)
{
    // The style sheets give it its background.
    setAttribute(Qt::WA_StyledBackground, true);
}

void CFancyTitle::SetOpenDoubleClickEnable(bool bEnable)
{
    m_bDoubleClick = bEnable;
}

void CFancyTitle::OnImitateDoubleClick()
{
    // The title may sit in a window of another kind; the cast then gives null, nothing changes and
    // no signal goes out.
    auto *sizes = dynamic_cast<CWidgetSizeFactory *>(window());
    if (sizes == nullptr)
        return;
    if (sizes->IsMaximized() || sizes->IsFullScreen())
        sizes->RestoreNormal();
    else
        sizes->ShowMaximized();
    emit SignalWndSizeStatusChanged();
}

void CFancyTitle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        m_bMoved = false;
        m_dragOffset = event->globalPos() - window()->frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void CFancyTitle::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging && (event->buttons() & Qt::LeftButton)) {
        auto *sizes = dynamic_cast<CWidgetSizeFactory *>(window());
        // A window that fills its screen stays where it is.
        if (sizes == nullptr || (!sizes->IsMaximized() && !sizes->IsFullScreen())) {
            window()->move(event->globalPos() - m_dragOffset);
            // Set only when the window is moved, so dragging the title of a maximised window still
            // ends in a click.
            m_bMoved = true;
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CFancyTitle::mouseReleaseEvent(QMouseEvent *event)
{
    const bool clicked = m_bDragging && !m_bMoved && event->button() == Qt::LeftButton;
    m_bDragging = false;
    if (clicked)
        emit SignalClicked();
    QWidget::mouseReleaseEvent(event);
}

void CFancyTitle::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_bDragging = false;
    if (m_bDoubleClick && event->button() == Qt::LeftButton)
        OnImitateDoubleClick();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace Widgetry
