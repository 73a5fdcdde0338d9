#pragma once
// The system manager as the user interface, the plug-ins and the outside
// libraries see it: it hands out the system and toolbar settings. Every
// caller receives the same two objects. Slot order is binding.
namespace talvix {

class ISystemConfig;
class IToolbarConfig;

class ISystemManager
{
public:
    virtual ~ISystemManager() = default;                            // [0]
    virtual ISystemConfig *GetSystemConfig() = 0;                   // [1]
    virtual IToolbarConfig *GetToolbarConfig() = 0;                 // [2]
};

} // namespace talvix
