#pragma once
// A line edit that drops a typed semicolon (the separator of address lists).
// Pasted text is taken as it is. GUI thread only.
#include "widgetry/LineEdit.h"

namespace Talvix {

class CEmailEdit : public Widgetry::CLineEdit
{
    Q_OBJECT

public:
    explicit CEmailEdit(QWidget *pParent = nullptr) : Widgetry::CLineEdit(pParent) {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace Talvix
