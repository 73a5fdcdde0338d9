#include "FocusEdge.h"

#include <QEvent>
#include <QPainter>

namespace Widgetry {

CFocusEdge::CFocusEdge(QWidget *pControl) : QWidget(pControl)
{
    setObjectName(QStringLiteral("FocusEdge"));
    // Only seen: the pointer and the keys go to the control beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(pControl->rect());
    setVisible(pControl->hasFocus());
    pControl->installEventFilter(this);
}

void CFocusEdge::Attach(QWidget *pControl)
{
    if (pControl != nullptr && pControl->findChild<CFocusEdge *>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new CFocusEdge(pControl);
}

bool CFocusEdge::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == parent()) {
        switch (pEvent->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::FocusIn:
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CFocusEdge::SetEdgeColour(const QColor &colour)
{
    m_edgeColour = colour;
    update();
}

void CFocusEdge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all.x(), all.y(), all.width(), 2, m_edgeColour);
    painter.fillRect(all.x(), all.bottom() - 1, all.width(), 2, m_edgeColour);
    painter.fillRect(all.x(), all.y(), 2, all.height(), m_edgeColour);
    painter.fillRect(all.right() - 1, all.y(), 2, all.height(), m_edgeColour);
}

} // namespace Widgetry
