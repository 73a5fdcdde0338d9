/*
 * Sets up the status form and passes the icon mode on to its network indicator.
 */
#include "SystemStatusWidget.h"

namespace Talvix {

CSystemStatusWidget::CSystemStatusWidget(QWidget *pParent, int nIconMode) : QWidget(pParent)
{
    ui.setupUi(this);
    ui.pNetStatus->SetIconMode(nIconMode);
}

void CSystemStatusWidget::SetIconMode(int nIconMode)
{
    ui.pNetStatus->SetIconMode(nIconMode);
}

} // namespace Talvix
