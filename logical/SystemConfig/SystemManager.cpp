/*
 * Creates the two settings objects, loads them in a fixed order and offers them to the rest of the
 * program through two delegate functions. The delegates look the manager up at each call, so they
 * hold no pointer of their own.
 */
#include "SystemManager.h"

#include "ManagerSeam.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
ISystemConfig *SystemConfigOfManager()
{
    return Zezoz::CSingleton<CSystemManager>::Instance()->GetSystemConfig();
}
IToolbarConfig *ToolbarConfigOfManager()
{
    return Zezoz::CSingleton<CSystemManager>::Instance()->GetToolbarConfig();
}
} // namespace

CSystemManager::CSystemManager()
    : m_pSystemConfig(new CSystemConfig), m_pToolbarConfig(new CToolbarConfig)
{
    // Connected in the body, when the initializer list has already made both objects the delegates
    // hand out.
    ManagerSeam::ConnectSystemManager(&SystemConfigOfManager, &ToolbarConfigOfManager);
}

CSystemManager::~CSystemManager()
{
    // The delegates answer null from now on rather than make a new manager.
    ManagerSeam::ConnectSystemManager(nullptr, nullptr);
    delete m_pToolbarConfig;
    m_pToolbarConfig = nullptr;
    delete m_pSystemConfig;
    m_pSystemConfig = nullptr;
}

void CSystemManager::Load()
{
    m_pSystemConfig->Load();
    m_pToolbarConfig->Load();
}

void CSystemManager::Unload()
{
    m_pSystemConfig->Unload();
    m_pToolbarConfig->Unload();
}

} // namespace talvix
