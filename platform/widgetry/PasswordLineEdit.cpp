/*
 * Sets up the password field once in its constructor; the fancy variant adds signals to the focus
 * events.
 */
#include "widgetry/PasswordLineEdit.h"

namespace Widgetry {

CPasswordLineEdit::CPasswordLineEdit(QWidget *pParent) : QLineEdit(pParent)
{
    setEchoMode(QLineEdit::Password);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CFancyPasswordLineEdit::focusInEvent(QFocusEvent *event)
{
    // The base class handles the event first, so receivers find the field's own focus handling
    // done.
    CPasswordLineEdit::focusInEvent(event);
    emit SignalFocusIn();
}

void CFancyPasswordLineEdit::focusOutEvent(QFocusEvent *event)
{
    CPasswordLineEdit::focusOutEvent(event);
    emit SignalFocusOut();
}

} // namespace Widgetry
