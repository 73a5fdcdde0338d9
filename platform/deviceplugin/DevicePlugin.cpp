#include "DevicePlugin.h"

#include "zezoz/FileUtil.h"

namespace DevicePlugin {

CDevicePlugin::CDevicePlugin() : m_dbOperation(CDeviceStore::kDBName) {}

// Reached only when the library is unloaded, after a failed Init or at the
// program's end: nothing may be left running.
CDevicePlugin::~CDevicePlugin()
{
    m_manager.Close();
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
