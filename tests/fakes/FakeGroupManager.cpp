/*
 * Each object handed out is made on the heap and adds one to handedOut; the two release methods
 * delete it and take one off. Groups and cameras share that one count, so it is back at zero only
 * when both kinds have been returned.
 */
#include "FakeGroupManager.h"

#include "Camera.h"
#include "CameraDelegate.h"

namespace talvix {
namespace fakes {

namespace {

class FakeGroup : public IGroup
{
public:
    ID GetID() override { return 4; }
    std::string GetName() override { return "Gate"; }
    StrGUID GetDeviceGUID() override { return "device-4"; }
    int GetDeviceValue4() override { return 0; }
    GroupInfo GetGroupInfo() override { return GroupInfo(); }
    bool AddObserver(IGroupObserver *) override { return false; }
    bool RemoveObserver(IGroupObserver *) override { return false; }
    bool RemoveObserverSync(IGroupObserver *) override { return false; }
};

} // namespace

bool FakeGroupManager::GetGroups(std::vector<IGroup *> &groups)
{
    groups = {new FakeGroup};
    ++handedOut;
    return true;
}

bool FakeGroupManager::ReleaseGroup(IGroup *group)
{
    delete group;
    --handedOut;
    return true;
}

bool FakeGroupManager::GetCameras(std::vector<ICamera *> &cameras, ID group)
{
    // An unknown group fails before the caller's list is touched; only group 4 replaces its
    // contents.
    if (group != 4)
        return false;
    cameras.clear();
    ID id = 1;
    for (const std::string &name : cameraNames) {
        // The caller gets the delegate wrapped around the camera, so that is what ReleaseCamera
        // later deletes.
        CameraRef camera(
            new CCamera(id, name, nullptr, 0, 0, 0, 0, 0, 0, 0, "channel-" + std::to_string(id), 0));
        cameras.push_back(new CCameraDelegate(camera));
        ++handedOut;
        ++id;
    }
    return true;
}

bool FakeGroupManager::ReleaseCamera(ICamera *camera)
{
    delete camera;
    --handedOut;
    return true;
}

} // namespace fakes
} // namespace talvix
