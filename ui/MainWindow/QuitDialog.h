#pragma once
// The quit dialog: asks the operator to confirm leaving the program. Its
// confirm button ends exec with 1 (accepted); cancel and the title bar's
// close button end it otherwise.
#include "ui_QuitDialog.h"
#include "widgetry/BaseDialogWithBottom.h"

namespace talvix {

class CQuitDialog : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    explicit CQuitDialog(QWidget *pParent = nullptr);

private:
    Ui::CQuitClass ui;
};

} // namespace talvix
