/*
 * Swallows a key press whose text is exactly one semicolon.
 */
#include "EmailEdit.h"

#include <QKeyEvent>

namespace Talvix {

void CEmailEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->text() == QLatin1String(";"))
        return;
    Widgetry::CLineEdit::keyPressEvent(event);
}

} // namespace Talvix
