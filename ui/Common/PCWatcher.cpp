/*
 * Passes each value as given to a percent text, a gauge and a curve; no copy is kept here.
 */
#include "PCWatcher.h"

CPCWatcher::CPCWatcher(QWidget *pParent) : QFrame(pParent, Qt::ToolTip)
{
    ui.setupUi(this);
}

void CPCWatcher::SetValue(int nValue)
{
    ui.pLblValue->setText(QString::asprintf("%3d %%", nValue));
    ui.pLblGraphic->SetValue(nValue);
    ui.pLblCurve->AddValue(nValue);
}

void CPCWatcher::SetInfo(const QString &strInfo)
{
    ui.pInfo->setText(strInfo);
}
