#pragma once
// The toolkit's combo box over a device list (CComboBoxModel): the entry
// chosen filters what a window shows.
#include "widgetry/ComboBox.h"

namespace Widgetry {

class CFilterComboBox : public CComboBox
{
    Q_OBJECT

public:
    explicit CFilterComboBox(QWidget *pParent = nullptr) : CComboBox(pParent) {}
};

} // namespace Widgetry
