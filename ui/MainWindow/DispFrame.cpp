#include "DispFrame.h"

#include <QEvent>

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
    m_bBuilt = true;
    FitTexts();
}

void CDispFrame::FitTexts()
{
    // Each column is as wide as its widest text, whatever the language and
    // the font the style sheets give; a value keeps room for "100%", so the
    // popup keeps its size while the figures change.
    ensurePolished();
    for (QLabel *value : {ui.m_pNetValueLbl, ui.m_pCpuValueLbl, ui.m_pRamValueLbl}) {
        value->ensurePolished();
        const int room = value->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 2 * value->margin() + 4;
        value->setMinimumSize(qMax(30, room), qMax(15, value->fontMetrics().height()));
    }
    adjustSize();
}

void CDispFrame::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The form's own set-up changes the style before its labels exist.
    if (m_bBuilt && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FitTexts();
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
