#pragma once
// The system status row: one network indicator, in icon mode (non-zero) or
// text mode.
#include <QWidget>

#include "StateLabel.h"
#include "ui_SystemStatusWidget.h"

namespace Talvix {

class CSystemStatusWidget : public QWidget
{
    Q_OBJECT

public:
    CSystemStatusWidget(QWidget *pParent, int nIconMode);

    void SetIconMode(int nIconMode);
    CStateLabel *GetNetLabel() const { return ui.pNetStatus; }

private:
    Ui::CSystemStatusWidget ui;
};

} // namespace Talvix
