#include "BaseSysOpt.h"

#include "ManagerSeam.h"
#include "SystemConfig.h"
#include "ToolbarConfig.h"

namespace Talvix {

talvix::CSystemConfig *CBaseSysOpt::Settings()
{
    return dynamic_cast<talvix::CSystemConfig *>(talvix::ManagerSeam::GetSystemConfig());
}

talvix::CToolbarConfig *CBaseSysOpt::ToolbarSettings()
{
    return dynamic_cast<talvix::CToolbarConfig *>(talvix::ManagerSeam::GetToolbarConfig());
}

} // namespace Talvix
