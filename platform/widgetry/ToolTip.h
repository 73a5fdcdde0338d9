#pragma once
// The toolkit's tool tip: a short message at a point of the screen, which
// the dialogs use to point at a field that needs another input. Each one is
// written to the call recorder with its text and point.
#include <QPoint>
#include <QString>

class QWidget;

namespace Widgetry {

class CToolTip
{
public:
    // Shows text with its top-left corner at the global point pos.
    static void ShowText(const QPoint &pos, const QString &strText, QWidget *pWidget = nullptr);
};

} // namespace Widgetry
