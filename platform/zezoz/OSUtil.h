#pragma once
// What the base library tells of the operating system.
namespace Zezoz {

class OSUtil
{
public:
    // The major version of the system the program runs on, as the Windows
    // version query answers it (10 by default on this platform); 0 when the
    // query fails.
    static int GetWindowsOsMajorVersion();
};

} // namespace Zezoz
