#pragma once
// The toolkit's tool push button: a push button for tool bars and bars of
// buttons; its look comes from the style sheet it is given.
#include <QPushButton>

namespace Widgetry {

class CToolPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CToolPushButton(QWidget *pParent = nullptr);
};

} // namespace Widgetry
