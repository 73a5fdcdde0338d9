#pragma once
// Group and camera operations over the group manager that show a failure to
// the user. Stateless; runs on the GUI thread.
#include <QString>

#include "CommonTypes.h"
#include "GroupManager.h"

namespace talvix {

class IAbstractChannel;

class CGroupCameraOperation
{
public:
    // idGroup INVALID_ID (-1): the camera in any group. Null when the group
    // or the camera is missing.
    void FindCamera(CameraRef &camera, ID idCamera, ID idGroup);
    bool FindGroupIdByName(const QString &strName, ID &idGroup);
    void CreateGroup(GroupRef &group, const QString &strName, const QString &strDeviceGUID, int iIndex);
    bool DeleteGroup(ID idGroup);
    bool ModifyGroup(ID idGroup, const QString &strName);
    bool SetGroupIndex(ID idGroup, int iIndex);
    void CreateCamera(CameraRef &camera, IAbstractChannel *pChannel, ID idGroup, int iIndex);
    bool DeleteCamera(ID idCamera);
    bool DeleteCameraOfGroup(ID idGroup, ID idCamera);
    bool ModifyCamera(ID idCamera, const QString &strName);
    bool MoveCamera(ID idCamera, ID idSourceGroup, ID idTargetGroup, int iIndex);
};

} // namespace talvix
