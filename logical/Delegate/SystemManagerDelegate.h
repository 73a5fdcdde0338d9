#pragma once
// ISystemManager over the system manager. It holds nothing: every call asks
// the manager anew, so every caller receives the manager's same two objects.
#include "SystemManagerInterface.h"

namespace talvix {

class CSystemManagerDelegate : public ISystemManager
{
public:
    CSystemManagerDelegate() = default;
    ~CSystemManagerDelegate() override = default;

    ISystemConfig *GetSystemConfig() override;
    IToolbarConfig *GetToolbarConfig() override;
};

} // namespace talvix
