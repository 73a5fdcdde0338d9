/*
 * Binds a control panel model to its frame and forwards the "ControlPanel" module entry to the
 * layout manager's control panel object. The entry looks that object up anew on every call and
 * keeps no pointer to it; with none there, GetWidget answers null and Init and Uninit do nothing.
 */
#include "ControlPanel.h"

#include <QCoreApplication>

#include "LayoutManager.h"

namespace Talvix {

CPanelFrame::CPanelFrame(QWidget *pParent) : QFrame(pParent)
{
    setObjectName(QStringLiteral("CPanelFrame"));
}

void CPanelFrame::SetControlPanelManager(IControlPanelManager *pManager)
{
    // A new frame has null bound, so a first call with null also ends here, without a count or a
    // repaint.
    if (pManager == m_pManager)
        return;
    m_pManager = pManager;
    ++m_nRebuilds;
    update();
}

CControlPanelFrame::CControlPanelFrame()
    : CBuiltInEntry({"CControlPanelFrame", "ControlPanel", QT_TRANSLATE_NOOP("CControlPanelFrame", "ControlPanel"), nullptr,
                     nullptr, ":/Talvix/Navigate/Images/Public/Component/Navigate/ControlPanel.png",
                     ":/Talvix/Menu/Images/System/Menu/ControlPanel.png"})
{
}

QWidget *CControlPanelFrame::GetWidget()
{
    IClientControlPanelAPI *panel = CLayoutManager::Instance()->GetControlPanelAPI();
    return panel != nullptr ? panel->GetPanel() : nullptr;
}

void CControlPanelFrame::Init()
{
    if (IClientControlPanelAPI *panel = CLayoutManager::Instance()->GetControlPanelAPI())
        panel->InitPanel();
}

void CControlPanelFrame::Uninit()
{
    if (IClientControlPanelAPI *panel = CLayoutManager::Instance()->GetControlPanelAPI())
        panel->ReleasePanel();
}

} // namespace Talvix
