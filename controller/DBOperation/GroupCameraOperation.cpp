/*
 * Passes group and camera requests from the user interface to the one shared group manager,
 * converting names from QString on the way in. In deletions and renames a target that cannot be
 * found gives a silent false, while a refusal by the manager or the entity is shown to the user.
 * Deletions look the target up first, keep its name for the message and let go of their reference
 * before asking the manager. Creating or moving a camera shows nothing, so there the caller must
 * look at the result.
 */
#include "GroupCameraOperation.h"

#include <QCoreApplication>

#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
CGroupManager *Manager() { return Zezoz::CSingleton<CGroupManager>::Instance(); }

// The class is no QObject and has no tr() of its own, so the context is spelled out; it must match
// the context used in the translation files.
QString Tr(const char *text)
{
    return QCoreApplication::translate("talvix::CGroupCameraOperation", text);
}

QString FromNarrow(const std::string &text) { return QString::fromUtf8(text.c_str()); }

// The error info is fetched here and not handed in, so call this straight after the failure,
// before other work can replace it.
void ShowFailure(const QString &name, const QString &message)
{
    ViewBroker::CInformationMgr::ShowLastErrorInfo(ViewBroker::CErrorInfo::GetErrorInfo(), name,
                                                   message, nullptr);
}
} // namespace

void CGroupCameraOperation::FindCamera(CameraRef &camera, ID idCamera, ID idGroup)
{
    if (idGroup == INVALID_ID) {
        camera = Manager()->FindCamera(idCamera);
        return;
    }
    // Only the named group is searched: a camera that sits in another group gives null. The output
    // is assigned on both paths, so no older reference survives in it.
    GroupRef group = Manager()->FindGroup(idGroup);
    camera = group ? group->FindCamera(idCamera) : CameraRef();
}

bool CGroupCameraOperation::FindGroupIdByName(const QString &strName, ID &idGroup)
{
    GroupRef group = Manager()->FindGroupByName(Widgetry::ConvertFromUnicode(strName));
    // idGroup stays untouched on failure; its value counts only when the answer is true.
    if (!group)
        return false;
    idGroup = group->GetID();
    return true;
}

void CGroupCameraOperation::CreateGroup(GroupRef &group, const QString &strName,
                                        const QString &strDeviceGUID, int iIndex)
{
    group = Manager()->CreateGroup(Widgetry::ConvertFromUnicode(strName),
                                   Widgetry::ConvertFromUnicode(strDeviceGUID), iIndex);
    // A null group is the caller's only sign of failure. The message uses the requested name, as
    // there is no group to ask for one.
    if (!group)
        ShowFailure(strName, Tr("create group failed!"));
}

bool CGroupCameraOperation::DeleteGroup(ID idGroup)
{
    GroupRef group = Manager()->FindGroup(idGroup);
    if (!group)
        return false;
    // Read now, since the message may need the name after the reference is gone.
    const QString name = FromNarrow(group->GetName());
    group = nullptr; // the manager destroys it once nothing holds it
    if (Manager()->DeleteGroup(idGroup))
        return true;
    ShowFailure(name, Tr("delete group failed!"));
    return false;
}

bool CGroupCameraOperation::ModifyGroup(ID idGroup, const QString &strName)
{
    GroupRef group = Manager()->FindGroup(idGroup);
    if (!group)
        return false;
    // Kept before the change, so that the message names the group as the user knew it.
    const QString oldName = FromNarrow(group->GetName());
    if (group->SetName(Widgetry::ConvertFromUnicode(strName)))
        return true;
    ShowFailure(oldName, Tr("modify group failed!"));
    return false;
}

bool CGroupCameraOperation::SetGroupIndex(ID idGroup, int iIndex)
{
    if (Manager()->SetGroupSequence(idGroup, iIndex))
        return true;
    // No lookup comes first here, so a missing group is shown like any other refusal; with name
    // and text empty, the error info alone explains it.
    ShowFailure(QString(), QString());
    return false;
}

void CGroupCameraOperation::CreateCamera(CameraRef &camera, IAbstractChannel *pChannel, ID idGroup,
                                         int iIndex)
{
    camera = Manager()->CreateCamera(pChannel, idGroup, iIndex);
}

bool CGroupCameraOperation::DeleteCamera(ID idCamera)
{
    CameraRef camera = Manager()->FindCamera(idCamera);
    if (!camera)
        return false;
    const QString name = FromNarrow(camera->GetName());
    // Dropped before the deletion for the same reason as in DeleteGroup.
    camera = nullptr;
    if (Manager()->DeleteCamera(idCamera))
        return true;
    ShowFailure(name, Tr("delete camera failed!"));
    return false;
}

bool CGroupCameraOperation::DeleteCameraOfGroup(ID idGroup, ID idCamera)
{
    CameraRef camera;
    // The lookup is bound to the group given, so a camera that is elsewhere ends here without a
    // message.
    FindCamera(camera, idCamera, idGroup);
    if (!camera)
        return false;
    const QString name = FromNarrow(camera->GetName());
    camera = nullptr;
    if (Manager()->DeleteCameraOfGroup(idGroup, idCamera))
        return true;
    ShowFailure(name, Tr("delete camera failed!"));
    return false;
}

bool CGroupCameraOperation::ModifyCamera(ID idCamera, const QString &strName)
{
    CameraRef camera = Manager()->FindCamera(idCamera);
    if (!camera)
        return false;
    if (camera->SetName(Widgetry::ConvertFromUnicode(strName)))
        return true;
    ShowFailure(FromNarrow(camera->GetName()), Tr("modify camera failed!"));
    return false;
}

bool CGroupCameraOperation::MoveCamera(ID idCamera, ID idSourceGroup, ID idTargetGroup, int iIndex)
{
    return Manager()->MoveCamera(idCamera, idSourceGroup, idTargetGroup, iIndex);
}

} // namespace talvix
