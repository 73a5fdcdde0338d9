#include "LocalDataManager.h"

#include "LocalFile.h"
#include "ManagerSeam.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
ILocalFile *LocalFileOfManager()
{
    return Zezoz::CSingleton<CLocalDataManager>::Instance()->GetLocalFile();
}
} // namespace

CLocalDataManager::CLocalDataManager()
{
    ManagerSeam::ConnectLocalDataManager(&LocalFileOfManager);
}

CLocalDataManager::~CLocalDataManager()
{
    // The delegates answer null from now on rather than make a new manager.
    ManagerSeam::ConnectLocalDataManager(nullptr);
    delete m_pLocalFile.exchange(nullptr);
}

void CLocalDataManager::Init()
{
    ILocalFile *created = new CLocalFile;
    ILocalFile *expected = nullptr;
    // A second Init keeps the object already handed out.
    if (!m_pLocalFile.compare_exchange_strong(expected, created))
        delete created;
}

void CLocalDataManager::Uninit()
{
    delete m_pLocalFile.exchange(nullptr);
}

} // namespace talvix
