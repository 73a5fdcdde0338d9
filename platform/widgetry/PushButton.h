#pragma once
// The toolkit's push button: a QPushButton whose class name the style
// sheets can select.
#include <QPushButton>

namespace Widgetry {

class CPushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CPushButton(QWidget *pParent = nullptr) : QPushButton(pParent) {}
    explicit CPushButton(const QString &strText, QWidget *pParent = nullptr)
        : QPushButton(strText, pParent)
    {
    }
};

} // namespace Widgetry
