/*
 * Runs the derived manager's steps and flips the flag only after each returns.
 */
#include "BaseManager.h"

namespace talvix {

void CBaseManager::Init()
{
    if (m_bInit)
        return;
    InitPrivate();
    m_bInit = true;
}

void CBaseManager::Uninit()
{
    if (!m_bInit)
        return;
    UninitPrivate();
    m_bInit = false;
}

} // namespace talvix
