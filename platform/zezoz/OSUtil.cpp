/*
 * Reads the major number from a version query; the structure's size must be set before the call.
 */
#include "zezoz/OSUtil.h"

#include "winshim/SysInfo.h"

namespace Zezoz {

int OSUtil::GetWindowsOsMajorVersion()
{
    winshim::OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!winshim::GetVersionExA(&info))
        return 0;
    return static_cast<int>(info.dwMajorVersion);
}

} // namespace Zezoz
