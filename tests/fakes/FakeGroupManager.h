#pragma once
// A group manager of one device "Gate" (group 4) whose cameras are named by
// the test, their IDs 1 onwards and their channels "channel-<ID>". It counts
// the groups and cameras handed out and not yet given back.
#include <string>
#include <vector>

#include "GroupManagerInterface.h"

namespace talvix {
namespace fakes {

class FakeGroupManager : public IGroupManager
{
public:
    bool GetGroupInfos(std::vector<GroupInfo> &) override { return false; }
    bool GetGroupInfo(GroupInfo &, ID) override { return false; }
    IGroup *GetGroup(ID) override { return nullptr; }
    bool GetGroups(std::vector<IGroup *> &groups) override;
    bool ReleaseGroup(IGroup *group) override;
    void DeleteCamerasOfElement(const std::string &) override {}
    bool GetCameraStructs(std::vector<CameraStruct> &, ID) override { return false; }
    bool GetCameraStruct(CameraStruct &, ID) override { return false; }
    ICamera *GetCamera(ID) override { return nullptr; }
    bool GetCameras(std::vector<ICamera *> &cameras, ID group) override;
    bool ReleaseCamera(ICamera *camera) override;
    bool AddObserver(IGroupManagerObserver *) override { return false; }
    bool RemoveObserver(IGroupManagerObserver *) override { return false; }
    bool RemoveObserverSync(IGroupManagerObserver *) override { return false; }

    int handedOut = 0;
    std::vector<std::string> cameraNames = {"Door", "Yard"};
};

} // namespace fakes
} // namespace talvix
