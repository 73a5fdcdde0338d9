#pragma once
// ILocalDataManager over the local-data manager. It holds nothing: every
// call asks the manager anew.
#include "LocalDataManagerInterface.h"

namespace talvix {

class CLocalDataManagerDelegate : public ILocalDataManager
{
public:
    CLocalDataManagerDelegate() = default;
    ~CLocalDataManagerDelegate() override = default;

    ILocalFile *GetLocalFile() override;
};

} // namespace talvix
