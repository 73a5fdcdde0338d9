#pragma once
// The group (one device) as the user interface, the outside libraries and
// the plug-ins see it. Operations are declared in slot order: outside code
// calls them by place.
#include <string>

#include "CommonTypes.h"
#include "EntityInfo.h"
#include "EntityObserver.h"

namespace talvix {

class IGroup
{
public:
    virtual ~IGroup() = default;                                    // [0]
    virtual ID GetID() = 0;                                         // [1]
    virtual std::string GetName() = 0;                              // [2]
    virtual StrGUID GetDeviceGUID() = 0;                            // [3]
    virtual int GetDeviceValue4() = 0;                              // [4] from the bound device
    virtual GroupInfo GetGroupInfo() = 0;                           // [5]
    virtual bool AddObserver(IGroupObserver *observer) = 0;         // [6]
    virtual bool RemoveObserver(IGroupObserver *observer) = 0;      // [7]
    virtual bool RemoveObserverSync(IGroupObserver *observer) = 0;  // [8]
};

} // namespace talvix
