/*
 * Records calls from the program and keeps one view per name, made when first asked for. The
 * manager setters fill a shared context that View hands to each view it makes. GetMainView and
 * CreateView both end in View, while Uninit empties the map that View and IsHandedOut look names
 * up in.
 */
#include "StandInAppPlugin.h"

#include "callrecorder/CallRecorder.h"

namespace AppPlugins {

namespace {
const char *SetOrNull(const void *p)
{
    return p != nullptr ? "set" : "null";
}
} // namespace

CStandInAppPlugin::CStandInAppPlugin(std::string strName, QString strMainView, QString strScreenMenuText)
    : m_strName(std::move(strName)), m_strMainView(std::move(strMainView)),
      m_strScreenMenuText(std::move(strScreenMenuText))
{
}

CStandInAppPlugin::~CStandInAppPlugin() = default;

void CStandInAppPlugin::Record(const char *operation, const std::string &arguments) const
{
    CallRecorder::Record(m_strName, operation, arguments);
}

void CStandInAppPlugin::SetGroupManager(talvix::IGroupManager *pManager)
{
    Record("IClientAppPluginAPI::SetGroupManager", SetOrNull(pManager));
    m_context.groups = pManager;
}

void CStandInAppPlugin::SetSystemManager(talvix::ISystemManager *pManager)
{
    Record("IClientAppPluginAPI::SetSystemManager", SetOrNull(pManager));
    m_context.system = pManager;
}

void CStandInAppPlugin::SetLocalDataManager(talvix::ILocalDataManager *pManager)
{
    Record("IClientAppPluginAPI::SetLocalDataManager", SetOrNull(pManager));
    m_context.local = pManager;
}

// Recorded only: the context has no place for this manager, so it is not handed to views.
void CStandInAppPlugin::SetViewManager(talvix::IViewManager *pManager)
{
    Record("IClientAppPluginAPI::SetViewManager", SetOrNull(pManager));
}

void CStandInAppPlugin::SetDeviceManager(talvix::IAbstractDeviceManager *pManager)
{
    Record("IClientAppPluginAPI::SetDeviceManager", SetOrNull(pManager));
    m_context.devices = pManager;
}

void CStandInAppPlugin::SetUpgradeServerManager(talvix::IAbstractUpgradeServerManager *pManager)
{
    Record("IClientAppPluginAPI::SetUpgradeServerManager", SetOrNull(pManager));
}

bool CStandInAppPlugin::Init()
{
    Record("IClientAppPluginAPI::Init");
    return true;
}

void CStandInAppPlugin::Uninit()
{
    Record("IClientAppPluginAPI::Uninit");
    for (auto &entry : m_views) {
        entry.second->Release();
        m_released.push_back(std::move(entry.second));
    }
    // The moves above left null pointers under the old names. Kept, they would make IsHandedOut
    // answer true and View return null; cleared, a second Uninit also finds nothing to release
    // again.
    m_views.clear();
}

void CStandInAppPlugin::Start()
{
    Record("IClientAppPluginAPI::Start");
}

void CStandInAppPlugin::Stop()
{
    Record("IClientAppPluginAPI::Stop");
}

talvix::IAbstractWidget *CStandInAppPlugin::View(const QString &strName)
{
    auto it = m_views.find(strName);
    if (it == m_views.end())
        it = m_views.emplace(strName, std::make_unique<CStandInView>(m_strName, strName, m_context)).first;
    return it->second.get();
}

talvix::IAbstractWidget *CStandInAppPlugin::GetMainView()
{
    Record("IPluginViewProvider::GetMainView");
    return View(m_strMainView);
}

// An empty name is replaced by NextViewName's choice, or gives null if there is none. MayCreate is
// asked last, so it cannot refuse the main view or one already handed out. With the playback
// plug-in, "Playback" gives the main view even before GetMainView was called, while "Other" and an
// empty name give null.
talvix::IAbstractWidget *CStandInAppPlugin::CreateView(const std::string &strName)
{
    Record("IPluginViewProvider::CreateView", CallRecorder::Quote(strName));
    QString name = QString::fromStdString(strName);
    if (name.isEmpty()) {
        name = NextViewName();
        if (name.isEmpty())
            return nullptr;
    } else if (name != m_strMainView && !IsHandedOut(name) && !MayCreate(name)) {
        return nullptr;
    }
    return View(name);
}

void CStandInAppPlugin::OnWindowsRestored()
{
    Record("IPluginViewProvider::OnWindowsRestored");
}

void CStandInAppPlugin::SaveState()
{
    Record("IPluginViewProvider::SaveState");
}

} // namespace AppPlugins
