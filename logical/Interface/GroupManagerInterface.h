#pragma once
// The group manager as the user interface, the outside libraries and the
// plug-ins see it. Operations are declared in slot order: outside code calls
// them by place.
//
// Every IGroup and ICamera it hands out is a new object owned by the caller,
// who gives it back with ReleaseGroup or ReleaseCamera. List operations
// replace the caller's vector only on success; they never delete pointers
// the vector held before.
#include <string>
#include <vector>

#include "CameraInterface.h"
#include "CommonTypes.h"
#include "EntityInfo.h"
#include "EntityObserver.h"
#include "GroupInterface.h"

namespace talvix {

class IGroupManager
{
public:
    virtual ~IGroupManager() = default;                                             // [0]
    virtual bool GetGroupInfos(std::vector<GroupInfo> &infos) = 0;                  // [1]
    virtual bool GetGroupInfo(GroupInfo &info, ID group) = 0;                       // [2]
    virtual IGroup *GetGroup(ID group) = 0;                                         // [3] null when unknown
    virtual bool GetGroups(std::vector<IGroup *> &groups) = 0;                      // [4]
    virtual bool ReleaseGroup(IGroup *group) = 0;                                   // [5] always true
    virtual void DeleteCamerasOfElement(const std::string &text) = 0;               // [6]
    virtual bool GetCameraStructs(std::vector<CameraStruct> &cameras, ID group) = 0; // [7]
    virtual bool GetCameraStruct(CameraStruct &camera, ID id) = 0;                  // [8]
    virtual ICamera *GetCamera(ID id) = 0;                                          // [9] null when unknown
    virtual bool GetCameras(std::vector<ICamera *> &cameras, ID group) = 0;         // [10]
    virtual bool ReleaseCamera(ICamera *camera) = 0;                                // [11] always true
    virtual bool AddObserver(IGroupManagerObserver *observer) = 0;                  // [12]
    virtual bool RemoveObserver(IGroupManagerObserver *observer) = 0;               // [13]
    virtual bool RemoveObserverSync(IGroupManagerObserver *observer) = 0;           // [14]
};

} // namespace talvix
