#include "DevicePlugin.h"

#include <QCoreApplication>

#include "zezoz/FileUtil.h"

namespace DevicePlugin {

CDevicePlugin::CDevicePlugin() = default;

// Reached only when the library is unloaded, after a failed Init or at the
// program's end: nothing may be left running.
CDevicePlugin::~CDevicePlugin()
{
    // Never after the application object: widgets cannot outlive it.
    if (QCoreApplication::instance() != nullptr)
        delete m_pManagementWidget.data();
    m_manager.Close();
}

void *CDevicePlugin::GetAuxiliaryObject()
{
    talvix::IDeviceManagementObject *object = this;
    return object;
}

QWidget *CDevicePlugin::GetDeviceManagementWidget()
{
    if (m_pManagementWidget.isNull())
        m_pManagementWidget = new CDeviceManagementWidget(m_manager);
    return m_pManagementWidget.data();
}

bool CDevicePlugin::Init()
{
    return m_manager.Open(Zezoz::FileUtil::GetCurExeDirUtf8());
}

void CDevicePlugin::Uninit()
{
    m_manager.Close();
}

talvix::IBaseAbstractDeviceManager *CDevicePlugin::GetDeviceManager()
{
    talvix::IAbstractDeviceManager *manager = &m_manager;
    return manager;
}

void CDevicePlugin::Start()
{
    m_manager.Start(kCheckIntervalMs);
}

void CDevicePlugin::Stop()
{
    m_manager.Stop();
}

} // namespace DevicePlugin
