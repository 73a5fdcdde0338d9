#pragma once
// IGroupManager over the group manager singleton. It holds nothing: every
// call takes the singleton. The groups and cameras it hands out are new
// delegates owned by the caller and given back with ReleaseGroup and
// ReleaseCamera.
#include "GroupManagerInterface.h"

namespace talvix {

class CGroupManagerDeletage : public IGroupManager
{
public:
    CGroupManagerDeletage() = default;
    ~CGroupManagerDeletage() override = default;

    bool GetGroupInfos(std::vector<GroupInfo> &infos) override;
    bool GetGroupInfo(GroupInfo &info, ID group) override;
    IGroup *GetGroup(ID group) override;
    bool GetGroups(std::vector<IGroup *> &groups) override;
    bool ReleaseGroup(IGroup *group) override;
    void DeleteCamerasOfElement(const std::string &text) override;
    bool GetCameraStructs(std::vector<CameraStruct> &cameras, ID group) override;
    bool GetCameraStruct(CameraStruct &camera, ID id) override;
    ICamera *GetCamera(ID id) override;
    bool GetCameras(std::vector<ICamera *> &cameras, ID group) override;
    bool ReleaseCamera(ICamera *camera) override;
    bool AddObserver(IGroupManagerObserver *observer) override;
    bool RemoveObserver(IGroupManagerObserver *observer) override;
    bool RemoveObserverSync(IGroupManagerObserver *observer) override;
};

} // namespace talvix
