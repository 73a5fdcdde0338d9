#pragma once
// Hands out the local file index, reached through
// Zezoz::CSingleton<CLocalDataManager>. Between Init and Uninit every caller
// receives the same object; callers must not keep it past Uninit.
#include <atomic>

#include "LocalFileInterface.h"

namespace talvix {

class CLocalDataManager
{
public:
    // Connects the local-data manager delegates; the index comes with Init.
    CLocalDataManager();
    ~CLocalDataManager();
    CLocalDataManager(const CLocalDataManager &) = delete;
    CLocalDataManager &operator=(const CLocalDataManager &) = delete;

    void Init();
    void Uninit();
    // Null before Init and after Uninit. Safe from any thread.
    ILocalFile *GetLocalFile() { return m_pLocalFile.load(std::memory_order_acquire); }

private:
    std::atomic<ILocalFile *> m_pLocalFile{nullptr};
};

} // namespace talvix
