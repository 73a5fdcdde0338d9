/*
 * Ties a stored group row to its live device and its cameras. Most camera calls check that the
 * group is still valid and then go to m_cameras, while this class adds the transactions around
 * bulk creation and deletion. Renames and bulk deletes reach the file before memory follows, so a
 * failed save leaves the old state in place. Device events enter through UpdateDeviceState and
 * mostly go on to the observer hub; the group's own changes leave as posted notifications. The
 * name and sequence, and the device pointer, have separate locks, and a bound group must be
 * unbound before it is destroyed.
 */
#include "Group.h"

#include "EntityDB.h"
#include "EntityErrors.h"
#include "GroupManager.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "NotifyTask.h"
#include "TransactionScope.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
typedef boost::unique_lock<boost::shared_mutex> WriteLock;
typedef boost::shared_lock<boost::shared_mutex> ReadLock;

CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }
void SetError(int code) { Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, code); }
} // namespace

CGroup::CGroup(ID id, IAbstractDevice *device, int sequence)
    : CEntity(id), IAbstractDeviceObserver(),
      m_strName(device ? device->GetDeviceName() : std::string()), m_nSequence(sequence),
      m_strDeviceGUID(device ? device->GetDeviceGUID() : StrGUID()), m_cameras(this),
      m_pDevice(device), m_factory(this)
{
    // Without a device the group stays unbound, with an empty name and GUID and no cameras.
    if (!device)
        return;
    if (IAbstractDeviceManager *manager = Registry()->GetDeviceManager()) {
        std::vector<IAbstractChannel *> channels;
        manager->GetChannels(channels, m_strDeviceGUID);
        std::vector<ID> ids;
        // The ids run parallel to the channels, with INVALID_ID where no camera was made. For
        // three channels and the ids 5, INVALID_ID, 6 only the second channel is released below.
        // If the call fails before it fills the list, ids is empty and the size test releases them
        // all.
        CreateCameras(ids, channels);
        // A channel that got a camera now belongs to it; the others (waiting
        // ones are watched through handles of their own) are handed back.
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i] && (i >= ids.size() || ids[i] == INVALID_ID))
                manager->ReleaseChannel(channels[i]);
    }
    // Registered last, so that device events find the first cameras already made; a type 15 event
    // looks for an existing camera before it asks for a new one.
    device->AddObserver(this);
}

CGroup::CGroup(ID id, const std::string &name, int sequence, const StrGUID &deviceGUID)
    : CEntity(id), m_strName(name), m_nSequence(sequence), m_strDeviceGUID(deviceGUID),
      m_cameras(this), m_factory(this)
{
    // Runs in the body, when every member of the group has been constructed, since m_cameras works
    // through its pointer to this group.
    m_cameras.LoadCameras();
}

// The device is not unbound here: whoever removes a bound group unbinds it first.
// Pending notifications are revoked first; one under way is waited for.
CGroup::~CGroup() { m_factory.RevokeAll(); }

bool CGroup::CheckValid() const
{
    // Entities become invalid when their destruction is posted, yet callers may still hold
    // references; this check turns their later calls into error 2.
    if (IsValid())
        return true;
    SetError(EntityError::kInvalidEntity);
    return false;
}

std::string CGroup::GetName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_strName;
}

bool CGroup::SetName(const std::string &name)
{
    if (!CheckValid())
        return false;
    // Asked before either name mutex is taken, because the manager reads the other groups' names
    // while it holds its own lock. The group's own id is left out, so setting the present name
    // again is no conflict.
    if (Zezoz::CSingleton<CGroupManager>::Instance()->IsNameUsedByOtherGroup(name, GetID())) {
        SetError(EntityError::kGroupNameUsed);
        return false;
    }
    std::lock_guard<std::mutex> write(m_nameWriteMutex);
    // GetName locks m_nameMutex, which is not recursive, so it may be called under
    // m_nameWriteMutex but not under m_nameMutex. An unchanged name succeeds without a database
    // write or a notification.
    if (GetName() == name)
        return true;
    // Written first: a row that does not reach the file leaves the name as it is.
    if (!CommitWrite([&] { return GroupingTable::UpdateName(name, static_cast<int>(GetID())); }))
        return EntityError::Fail(EntityError::kDatabase);
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        m_strName = name;
    }
    PostNotification(IGroupObserver::Param(GetID(), 0, name, INVALID_ID, -1));
    return true;
}

GroupInfo CGroup::GetGroupInfo() const
{
    GroupInfo info;
    info.id = GetID();
    info.name = GetName();
    info.deviceGUID = m_strDeviceGUID;
    return info;
}

int CGroup::GetSequence() const
{
    // Answers -1 for a removed group without setting the last error, unlike the methods that use
    // CheckValid.
    if (!IsValid())
        return -1;
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_nSequence;
}

bool CGroup::SetSequence(int sequence)
{
    if (!CheckValid())
        return false;
    std::lock_guard<std::mutex> lock(m_nameMutex);
    m_nSequence = sequence;
    return true;
}

void CGroup::SaveSequence()
{
    int sequence;
    {
        // The value is copied out first, so that readers of the name and sequence do not wait for
        // the database write.
        std::lock_guard<std::mutex> lock(m_nameMutex);
        sequence = m_nSequence;
    }
    GroupingTable::UpdateSequence(sequence, static_cast<int>(GetID()));
}

int CGroup::GetDeviceValue4()
{
    ReadLock lock(m_deviceLock);
    return m_pDevice ? m_pDevice->GetDeviceValue4() : 0;
}

bool CGroup::IsSameDevice(IAbstractDevice *device)
{
    if (!device)
        return false;
    ReadLock lock(m_deviceLock);
    // Both the GUID and GetDeviceText0 must agree; an unbound group matches no device.
    return m_pDevice && device->GetDeviceGUID() == m_pDevice->GetDeviceGUID() &&
           device->GetDeviceText0() == m_pDevice->GetDeviceText0();
}

bool CGroup::BindDevice(IAbstractDevice *device)
{
    if (!device) {
        SetError(EntityError::kBadArgument);
        return false;
    }
    {
        // The pointer and the observer registration change together under the exclusive lock, so
        // UnbindDevice sees both or neither. A second bind is refused, even with the same device,
        // until the first is undone.
        WriteLock lock(m_deviceLock);
        if (m_pDevice) {
            SetError(EntityError::kBadArgument);
            return false;
        }
        m_pDevice = device;
        device->AddObserver(this);
    }
    IAbstractDeviceManager *manager = Registry()->GetDeviceManager();
    if (!manager)
        return true;
    // Cameras of enabled channels were loaded and are bound by the plug-in
    // manager; the others are watched until they are enabled.
    std::vector<IAbstractChannel *> channels, waiting;
    // Each handle received here is either released at once or passed on to WatchChannels; none may
    // be dropped, and none is used after its release.
    manager->GetChannels(channels, m_strDeviceGUID);
    for (IAbstractChannel *channel : channels) {
        if (!channel)
            continue;
        if (channel->IsEnabled())
            manager->ReleaseChannel(channel);
        else
            waiting.push_back(channel);
    }
    if (!waiting.empty())
        m_cameras.WatchChannels(waiting);
    return true;
}

void CGroup::UnbindDevice()
{
    IAbstractDevice *device = nullptr;
    {
        WriteLock lock(m_deviceLock);
        // Makes a repeated call harmless: CGroupManager::Clear may unbind groups that
        // UnbindDevices has already dealt with.
        if (!m_pDevice)
            return;
        // After this returns the device no longer calls the group.
        m_pDevice->RemoveObserver(this);
        device = m_pDevice;
        m_pDevice = nullptr;
    }
    // A burst the device began will never be committed by it now.
    HubTransaction()->CloseForGroup(GetID());
    // Released last and outside m_deviceLock, when the group is no longer registered with the
    // device and no reader can reach it through m_pDevice.
    Registry()->ReleaseDevice(device);
}

CameraRef CGroup::CreateCamera(IAbstractChannel *channel, int index)
{
    if (!CheckValid())
        return CameraRef();
    return m_cameras.CreateCamera(channel, index);
}

bool CGroup::CreateCameras(std::vector<ID> &ids, const std::vector<IAbstractChannel *> &channels)
{
    if (!CheckValid())
        return false;
    CEntityTransactionScope transaction;
    // Here ids has not been touched yet, which is how the constructor can tell that no channel was
    // taken over.
    if (!transaction.Begun())
        return EntityError::Fail(EntityError::kDatabase);
    // The result is not passed on: true from this method means that the transaction was committed,
    // and the entries of ids tell which channels got a camera.
    m_cameras.CreateCameras(channels, ids);
    if (transaction.Commit())
        return true;
    // Cameras whose rows are not in the file are not kept either; their ids
    // stay in the list so that no channel is handed back twice.
    m_cameras.ForgetCameras(ids);
    return EntityError::Fail(EntityError::kDatabase);
}

bool CGroup::DeleteCamera(ID camera)
{
    if (!CheckValid())
        return false;
    return m_cameras.DeleteCamera(camera);
}

bool CGroup::DeleteCameraByChannel(StrGUID channelGUID, std::string elementName)
{
    if (!CheckValid())
        return false;
    return m_cameras.DeleteCameraByChannel(channelGUID, elementName);
}

bool CGroup::DeleteAllCameras(bool withTransaction)
{
    if (!CheckValid())
        return false;
    // CGroupManager::DeleteGroup takes this path, because it deletes the group's own row in the
    // same transaction and calls ForgetAllCameras itself after the commit.
    if (!withTransaction)
        return DeleteCameraRows();
    // Memory follows only rows that are gone from the file. A device's burst
    // left open is committed first, so that a failed delete is undone whole;
    // a burst that did not reach the file fails the delete like any failed save.
    if (!HubTransaction()->Commit())
        return EntityError::Fail(EntityError::kDatabase);
    if (!CommitWrite([this] { return DeleteCameraRows(); }))
        return EntityError::Fail(EntityError::kDatabase);
    ForgetAllCameras();
    return true;
}

bool CGroup::DeleteCameraRows() { return m_cameras.DeleteCameraRows(); }

void CGroup::ForgetAllCameras() { m_cameras.ForgetAllCameras(); }

void CGroup::ForgetCameras(const std::vector<ID> &cameras) { m_cameras.ForgetCameras(cameras); }

bool CGroup::GetCameras(std::vector<CameraRef> &cameras)
{
    if (!CheckValid())
        return false;
    return m_cameras.GetCameras(cameras);
}

// This and the other lookups and counts below skip CheckValid, so they still answer from m_cameras
// after the group was invalidated, and set no error for that.
CameraRef CGroup::FindCamera(ID camera) { return m_cameras.FindCamera(camera); }

CameraRef CGroup::FindCameraByChannel(StrGUID channelGUID, const std::string &elementName)
{
    return m_cameras.FindCameraByChannel(channelGUID, elementName);
}

int CGroup::GetCameraCount() { return m_cameras.GetCameraCount(); }
ID CGroup::GetMaxCameraID() { return m_cameras.GetMaxCameraID(); }

bool CGroup::MoveCameraInGroup(ID camera, int index)
{
    if (!CheckValid())
        return false;
    return m_cameras.MoveCamera(camera, index);
}

// The camera leaves the list but is not destroyed. The caller then either attaches it to a group
// with AttachCamera or ends it with DestroyDetachedCamera.
CameraRef CGroup::DetachCamera(ID camera)
{
    if (!CheckValid())
        return CameraRef();
    return m_cameras.DetachCamera(camera);
}

bool CGroup::AttachCamera(const CameraRef &camera, int index)
{
    if (!CheckValid())
        return false;
    return m_cameras.AttachCamera(camera, index);
}

void CGroup::UnbindAllCameras() { m_cameras.UnbindAllCameras(); }

void CGroup::DestroyDetachedCamera(const CameraRef &camera) { m_cameras.DestroyCamera(camera); }

bool CGroup::SaveCameraSequences()
{
    if (!CheckValid())
        return false;
    m_cameras.SaveSequences();
    return true;
}

void CGroup::WatchChannel(const StrGUID &channelGUID)
{
    // Unknown channels are ignored. The handle found here is handed over to m_cameras, so it is
    // not released in this method.
    if (IAbstractChannel *channel = Registry()->FindChannel(channelGUID, std::string()))
        m_cameras.WatchChannels(std::vector<IAbstractChannel *>{channel});
}

bool CGroup::AddObserver(IGroupObserver *observer) { return m_observers.AddObserver(observer); }
bool CGroup::RemoveObserver(IGroupObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CGroup::RemoveObserverSync(IGroupObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

void CGroup::PostNotification(const IGroupObserver::Param &param)
{
    // Only posts the task, so callers may hold locks; the observers are called later from
    // NotifyObservers. Posting through m_factory lets the destructor revoke what is still pending.
    PostNotifyTask(m_factory, &CGroup::NotifyObservers, param);
}

void CGroup::NotifyObservers(const IGroupObserver::Param &param)
{
    m_observers.Notify(&IGroupObserver::UpdateGroupState, param);
}

void CGroup::UpdateDeviceState(const IAbstractDeviceObserver::Param &param)
{
    // The hub can be absent, and then types 8, 14, 15 and 16 have no effect; type 12 needs no hub,
    // since it goes straight to the cameras.
    IObserverDataHub *hub = Registry()->GetObserverDataHub();
    switch (param.type) {
    case 8:
        if (hub)
            hub->SyncGroupName(GetID(), param.name);
        break;
    case 12: {
        // Works on a copied list of references, so the cameras stay alive while they are notified
        // even if one is removed from the group meanwhile.
        std::vector<CameraRef> cameras;
        m_cameras.GetCameras(cameras);
        for (const CameraRef &camera : cameras)
            camera->NotifyText(param.text);
        break;
    }
    case 14:
        if (hub) {
            // Noted under this group's id before the hub is asked, so that UnbindDevice can close
            // the burst with CloseForGroup if the device goes away before its commit event.
            HubTransaction()->NoteBeginRequest(GetID());
            hub->TransactionBegin();
        }
        break;
    case 15:
        // Only a camera loaded from the database (no element name) counts.
        if (!FindCameraByChannel(param.channelGUID, std::string()) && hub)
            hub->CreateCamera(GetID(), param.channelGUID);
        break;
    case 16:
        if (hub) {
            HubTransaction()->NoteCommitRequest(GetID());
            hub->TransactionCommit();
        }
        break;
    default:
        break;
    }
}

} // namespace talvix
