/*
 * Brings the GUI up and down around one control-panel model shared through a static getter. Layout
 * loading precedes the request for the control panel, because the loaded plug-in decides which
 * panel object that is.
 */
#include "InitGuiObject.h"

#include "ControlPanel.h"
#include "LayoutManager.h"
#include "ViewElementManager.h"
#include "ViewStoregeManager.h"

namespace Talvix {

namespace {
// Deleting the model clears this guarded pointer by itself, so GetControlPanelManager answers null
// after Uninit without a reset.
QPointer<CControlPanelManager> &Model()
{
    static QPointer<CControlPanelManager> model;
    return model;
}
} // namespace

CInitGuiObject::~CInitGuiObject()
{
    Uninit();
}

CControlPanelManager *CInitGuiObject::GetControlPanelManager()
{
    return Model().data();
}

void CInitGuiObject::Init()
{
    if (m_bInited)
        return;
    m_bInited = true;
    Model() = new CControlPanelManager;
    CLayoutManager::Instance()->Load();
    CViewStoregeManager::Instance()->RegisterBuiltInViews();
    CViewElementManager::Instance()->Init();
    CViewStoregeManager::Instance()->InitAll();
    if (IClientControlPanelAPI *panel = CLayoutManager::Instance()->GetControlPanelAPI())
        panel->SetControlPanelManager(Model().data());
}

void CInitGuiObject::Uninit()
{
    if (!m_bInited)
        return;
    CViewElementManager::Instance()->Uninit();
    CViewStoregeManager::Instance()->ReleaseAll();
    CLayoutManager::Instance()->Unload();
    delete Model().data();
    m_bInited = false;
}

} // namespace Talvix
