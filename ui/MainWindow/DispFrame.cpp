#include "DispFrame.h"

namespace Talvix {

CDispFrame::CDispFrame(QWidget *pParent) : QFrame(pParent, Qt::ToolTip)
{
    ui.setupUi(this);
    setObjectName(QStringLiteral("DispFrame"));
    for (QProgressBar *bar : {ui.m_ProBar1, ui.m_ProBar2, ui.m_ProBar3}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    ui.m_pNetNameLbl->setText(tr("Net"));
    ui.m_pCpuNameLbl->setText(QStringLiteral("CPU"));
    ui.m_pRamNameLbl->setText(tr("Memory"));
}

void CDispFrame::SetValues(int nNetwork, int nCpu, int nMemory)
{
    ui.m_pNetValueLbl->setText(QString::asprintf("%d%%", nNetwork));
    ui.m_pCpuValueLbl->setText(QString::asprintf("%d%%", nCpu));
    ui.m_pRamValueLbl->setText(QString::asprintf("%d%%", nMemory));
    ui.m_ProBar1->setValue(nNetwork);
    ui.m_ProBar2->setValue(nCpu);
    ui.m_ProBar3->setValue(nMemory);
}

void CDispFrame::enterEvent(QEvent *)
{
}

void CDispFrame::leaveEvent(QEvent *event)
{
    hide();
    emit LeavMouseFromThisFrame();
    QFrame::leaveEvent(event);
}

} // namespace Talvix
