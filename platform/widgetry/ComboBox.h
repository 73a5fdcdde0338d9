#pragma once
// The toolkit's combo box.
#include <QComboBox>

namespace Widgetry {

class CComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CComboBox(QWidget *pParent = nullptr) : QComboBox(pParent) {}
};

} // namespace Widgetry
