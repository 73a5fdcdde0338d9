#pragma once
// The toolkit's tool button: a QToolButton whose class name the style
// sheets can select.
#include <QToolButton>

namespace Widgetry {

class CToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit CToolButton(QWidget *pParent = nullptr) : QToolButton(pParent) {}
};

} // namespace Widgetry
