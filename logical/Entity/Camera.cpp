/*
 * Keeps a camera's members, its database row and its observers in step, and ties it to a live
 * channel for as long as one is bound. A name or setting goes to the row before memory changes.
 * Channel data is read under m_elementLock, with fixed fallbacks while no channel is bound.
 * Channel events come in through UpdateChannelState, which may change the two flags, post a
 * notification to the camera's observers or ask a data hub to act. UnbindChannel has to run before
 * destruction, because the destructor leaves the channel alone.
 */
#include "Camera.h"

#include <algorithm>
#include <vector>

#include "EntityDB.h"
#include "EntityErrors.h"
#include "InterfaceSet.h"
#include "NotifyTask.h"
#include "TransactionScope.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"
#include "zezoz/StringUtil.h"

namespace talvix {

namespace {
// The answer to a bad argument or a second binding; callers return it before they have changed
// anything.
bool Refuse() { return EntityError::Fail(EntityError::kBadArgument); }

// A row that could not be written: the camera keeps what the row holds.
bool NotWritten() { return EntityError::Fail(EntityError::kDatabase); }

CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }

std::string ElementNameOf(IAbstractChannel *channel)
{
    // Operation 0 of the channel: the device element's name.
    return channel ? static_cast<IAbstractEntity *>(channel)->GetName() : std::string();
}
} // namespace

// Writes no row: CCameraGroup::CreateCamera has inserted it by then. The channel is observed only
// from the body, when every member including m_factory is built, so an event that arrives at once
// finds a complete camera.
CCamera::CCamera(ID id, const std::string &name, CGroup *group, IAbstractChannel *channel,
                 int place)
    : CEntity(id), CGroupElement(group), m_strName(name),
      m_strChannelGUID(channel ? channel->GetChannelGUID() : StrGUID()),
      m_strDeviceElementName(ElementNameOf(channel)), m_nSequence(place), m_factory(this)
{
    m_pElement = channel;
    if (channel) {
        // Observing starts before the flags are read, so a change between the two steps is not
        // missed.
        channel->AddObserver(this);
        m_bFlagA = channel->IsEnabled();
        m_bFlagB = channel->GetChannelFlag30();
    }
}

// Both flags stay false and channel reads give their fallbacks until BindChannel. The GUID is
// fixed here and binding does not replace it. Seven int parameters stand in a row, so a call with
// two of them swapped still compiles.
CCamera::CCamera(ID id, const std::string &name, CGroup *group, int streamType, int protocolType,
                 int sequence, int rotateType, int playbackStreamType, int streamProtocolType,
                 int streamTypeDisplay, const StrGUID &channelGUID, int videoLevel)
    : CEntity(id), CGroupElement(group), m_strName(name), m_strChannelGUID(channelGUID),
      m_nStreamType(streamType), m_nStreamTypeDisplay(streamTypeDisplay),
      m_nPlaybackStreamType(playbackStreamType), m_nRotateType(rotateType),
      m_nProtocolType(protocolType), m_nStreamProtocolType(streamProtocolType),
      m_nSequence(sequence), m_nVideoLevel(videoLevel), m_factory(this)
{
}

// The channel is not touched here: whoever removes a camera unbinds it first.
// Pending notifications are revoked first; one under way is waited for.
CCamera::~CCamera() { m_factory.RevokeAll(); }

// Refuses a second channel instead of replacing the first, whose registration and handle would
// otherwise be left behind. On success the camera keeps the handle until UnbindChannel gives it
// back; a refused handle is not released here.
bool CCamera::BindChannel(IAbstractChannel *channel)
{
    if (!channel)
        return Refuse();
    boost::unique_lock<boost::shared_mutex> lock(m_elementLock);
    if (m_pElement)
        return Refuse();
    m_pElement = channel;
    channel->AddObserver(this);
    m_bFlagA = channel->IsEnabled();
    m_bFlagB = channel->GetChannelFlag30();
    return true;
}

// Clears the group even when no channel is bound. A second call finds m_pElement null and returns
// early, so the handle is released once.
void CCamera::UnbindChannel()
{
    ClearGroup();
    IAbstractChannel *channel = nullptr;
    {
        boost::unique_lock<boost::shared_mutex> lock(m_elementLock);
        if (!m_pElement)
            return;
        // Once this returns the channel no longer calls the camera.
        m_pElement->RemoveObserverSync(this);
        channel = m_pElement;
        m_pElement = nullptr;
    }
    // Handed back outside the camera lock: the registry calls the device manager.
    Registry()->ReleaseChannel(channel);
}

// Compares with the live channel, so an unbound camera matches nothing, even when its stored GUID
// is the same. The element name counts too: equal GUIDs under differently named device elements
// are different channels.
bool CCamera::IsSameChannel(IAbstractChannel *channel)
{
    if (!channel)
        return false;
    boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
    return m_pElement && channel->GetChannelGUID() == m_pElement->GetChannelGUID() &&
           ElementNameOf(channel) == ElementNameOf(m_pElement);
}

std::string CCamera::GetName() const
{
    std::lock_guard<std::mutex> lock(m_nameMutex);
    return m_strName;
}

std::string CCamera::GetDeviceElementName() { return m_strDeviceElementName; }

bool CCamera::SetName(const std::string &name)
{
    if (!IsValid())
        return false;
    // Held to the end of the method, so notifications are posted in the order the names were
    // written. GetName takes m_nameMutex, a different lock, and may therefore be called while this
    // one is held.
    std::lock_guard<std::mutex> write(m_nameWriteMutex);
    if (GetName() == name)
        return true;
    // The row keeps a cut copy; memory and the notification keep the whole name.
    if (!CommitWrite([&] { return CameraTable::UpdateName(name, GetID()); }))
        return NotWritten();
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        m_strName = name;
    }
    Post(ICameraObserver::CAMERA_NAME_CHANGED, name);
    return true;
}

// Reads the rows of the whole group and picks its own by id, so a camera without a group answers
// false. The settings are replaced silently; only a changed name is posted. Place, group and GUID
// are not restored.
bool CCamera::ReloadFromRow()
{
    const ID group = GetGroupID();
    if (group == INVALID_ID)
        return false;
    std::vector<CameraRecord> rows;
    if (!CameraTable::SelectByGroup(rows, static_cast<int>(group)))
        return false;
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [this](const CameraRecord &r) { return r.ID == static_cast<int>(GetID()); });
    if (row == rows.end())
        return false;
    m_nStreamType = row->StreamType;
    m_nStreamTypeDisplay = row->StreamTypeDisplay;
    m_nPlaybackStreamType = row->PlaybackStreamType;
    m_nRotateType = row->RotateType;
    m_nProtocolType = row->ProtocolType;
    m_nStreamProtocolType = row->StreamProtocolType;
    m_nVideoLevel = row->VideoLevel;
    std::lock_guard<std::mutex> write(m_nameWriteMutex);
    const std::string stored = row->Name;
    // A name longer than the column is kept whole while its cut copy is
    // what the row holds.
    if (CutUtf8(GetName(), CAMERA_NAME_MAX_BYTES) == stored)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_nameMutex);
        m_strName = stored;
    }
    Post(ICameraObserver::CAMERA_NAME_CHANGED, stored);
    return true;
}

bool CCamera::SyncNameFromChannel()
{
    std::string name;
    {
        // The name is copied out under the element lock and the lock is dropped before SetName,
        // which may wait for the database. Without flag 34 the channel's name is not taken over.
        boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
        if (!m_pElement || !m_pElement->GetChannelFlag34())
            return false;
        name = Zezoz::StringUtil::StringEraseInvalidChar(m_pElement->GetChannelName());
    }
    return SetName(name);
}

bool CCamera::NotifyText(const std::string &text)
{
    Post(ICameraObserver::CAMERA_DEVICE_TEXT, text);
    return true;
}

void CCamera::PostNotification(const ICameraObserver::Param &param)
{
    // The task is made through m_factory, which is what lets the destructor revoke it. A
    // notification posted past the factory could reach a camera that is gone.
    PostNotifyTask(m_factory, &CCamera::NotifyObservers, param);
}

void CCamera::Post(int type, const std::string &text)
{
    PostNotification(ICameraObserver::Param(GetID(), type, text));
}

void CCamera::NotifyObservers(const ICameraObserver::Param &param)
{
    m_observers.Notify(&ICameraObserver::UpdateCameraState, param);
}

bool CCamera::AddObserver(ICameraObserver *observer) { return m_observers.AddObserver(observer); }
bool CCamera::RemoveObserver(ICameraObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CCamera::RemoveObserverSync(ICameraObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

namespace {
// Writes the column of a setting that changed, then keeps the value.
template <class Write>
bool Change(std::atomic<int> &member, int value, Write write, ID id)
{
    // An unchanged value succeeds without a write. Otherwise memory follows only after the commit:
    // going from 0 to 3 with a row that cannot be written leaves 0 in place and answers false.
    if (member.load() == value)
        return true;
    if (!CommitWrite([&] { return write(value, id); }))
        return NotWritten();
    member = value;
    return true;
}
} // namespace

bool CCamera::SetStreamType(int value)
{
    // Accepts 0 to 10 without 6: 5 and 7 pass, while 6 and 11 are refused before the row is
    // touched.
    if (value < 0 || value > 10 || value == 6)
        return Refuse();
    return Change(m_nStreamType, value, &CameraTable::UpdateStreamType, GetID());
}

bool CCamera::SetStreamTypeDisplay(int value)
{
    // Written every time, also when unchanged.
    if (!CommitWrite([&] { return CameraTable::UpdateStreamTypeDisplay(value, GetID()); }))
        return NotWritten();
    m_nStreamTypeDisplay = value;
    return true;
}

bool CCamera::SetPlaybackStreamType(int value)
{
    if (value != 0 && value != 1)
        return Refuse();
    return Change(m_nPlaybackStreamType, value, &CameraTable::UpdatePlaybackStreamType, GetID());
}

bool CCamera::SetRotateType(int value)
{
    if (value < 0 || value > 3)
        return Refuse();
    return Change(m_nRotateType, value, &CameraTable::UpdateRotateType, GetID());
}

bool CCamera::SetProtocolType(int value)
{
    if (value != 0 && value != 1 && value != 2 && value != 5 && value != 6)
        return Refuse();
    return Change(m_nProtocolType, value, &CameraTable::UpdateProtocolType, GetID());
}

bool CCamera::SetStreamProtocolType(int value)
{
    if (value != 0 && value != 1)
        return Refuse();
    return Change(m_nStreamProtocolType, value, &CameraTable::UpdateStreamProtocolType, GetID());
}

bool CCamera::SetVideoLevel(int level)
{
    // The range test must stay first because level then indexes the array: 4 is refused without
    // reading levels[4]. The supported levels are fetched anew on each call, so what is accepted
    // can change with the bound channel.
    if (level < 0 || level > 3 || !GetSupportedVideoLevels().levels[level])
        return Refuse();
    return Change(m_nVideoLevel, level, &CameraTable::UpdateVideoLevel, GetID());
}

int CCamera::GetSequence() const { return IsValid() ? m_nSequence.load() : -1; }

// Changes memory only. Renumbering a group calls this for many cameras, and SaveSequence writes
// the place to the row later.
bool CCamera::SetSequence(int place)
{
    if (!IsValid())
        return false;
    m_nSequence = place;
    return true;
}

void CCamera::SaveSequence() { CameraTable::UpdateSequence(m_nSequence, GetID()); }

bool CCamera::SetGroup(CGroup *group)
{
    if (!IsValid())
        return false;
    // The base is set first because the row is written from GetGroupID, which would otherwise
    // still give the former group.
    CGroupElement::SetGroup(group);
    CameraTable::UpdateGroupID(GetGroupID(), GetID());
    return true;
}

// Read gives its second argument when no channel is bound. CCameraGroup::FindInsertIndex compares
// the results of the first two getters, so changing 0 or -1 there changes where new cameras land
// among unbound ones.
int CCamera::GetChannelValue27() { return Read(&IAbstractChannel::GetChannelValue27, 0); }
int CCamera::GetChannelValue28() { return Read(&IAbstractChannel::GetChannelValue28, -1); }
int CCamera::GetChannelValue35() { return Read(&IAbstractChannel::GetChannelValue35, -1); }
int CCamera::GetChannelValue36() { return Read(&IAbstractChannel::GetChannelValue36, -1); }
int CCamera::GetChannelValue38() { return Read(&IAbstractChannel::GetChannelValue38, 0); }
std::string CCamera::GetChannelText()
{
    return Read(&IAbstractChannel::GetChannelText32, std::string());
}
int CCamera::GetChannelValue15() { return Read(&IAbstractChannel::GetChannelValue15, -1); }

bool CCamera::GetChannelFlag33()
{
    if (!IsValid())
        return false;
    return Read(&IAbstractChannel::GetChannelFlag33, false);
}

// With no channel bound, the defaults of SupportedVideoLevels are the answer, and SetVideoLevel
// judges by them.
SupportedVideoLevels CCamera::GetSupportedVideoLevels()
{
    SupportedVideoLevels levels; // unbound: no level, the other five set
    boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
    if (m_pElement)
        m_pElement->GetSupportedVideoLevels(levels);
    return levels;
}

CameraStruct CCamera::GetCameraStruct()
{
    CameraStruct s;
    s.deviceElementName = m_strDeviceElementName;
    s.groupID = GetGroupID();
    s.groupName = GetGroupName();
    s.cameraID = GetID();
    // Held shared until the return, so UnbindChannel cannot give the channel back between two
    // reads.
    boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
    IAbstractChannel *c = m_pElement;
    // The camera's own settings are not copied on this path either: a stream type of 3 shows up in
    // the struct only while a channel is bound.
    if (!c) {
        // Unbound: the defaults, with the camera's name in the fourth text.
        s.text4 = GetName();
        return s;
    }
    s.channelGUID = c->GetChannelGUID();
    s.text13 = c->GetChannelText13();
    s.text11 = c->GetChannelText11();
    s.channelRecord = c->GetChannelRecord();
    s.text4 = c->GetChannelText4();
    s.text2 = c->GetChannelText2();
    s.value3 = c->GetChannelValue3();
    s.value5 = c->GetChannelValue5();
    s.value7 = c->GetChannelValue7();
    s.value9 = c->GetChannelValue9();
    s.flag10 = c->GetChannelFlag10() ? 1 : 0;
    s.flag10Again = s.flag10 != 0;
    s.value14 = c->GetChannelValue14();
    s.value15 = c->GetChannelValue15();
    s.value27 = c->GetChannelValue27();
    s.value28 = c->GetChannelValue28();
    s.value35 = c->GetChannelValue35();
    s.value36 = c->GetChannelValue36();
    s.cameraName = GetName();
    s.streamType = m_nStreamType;
    s.playbackStreamType = m_nPlaybackStreamType;
    s.protocolType = m_nProtocolType;
    s.rotateType = m_nRotateType;
    s.streamProtocolType = m_nStreamProtocolType;
    s.channelFlagA = m_bFlagA;
    s.channelFlagB = m_bFlagB;
    s.streamTypeDisplay = m_nStreamTypeDisplay;
    return s;
}

// Runs inside the channel's notification. UnbindChannel waits for such a call to end while it
// holds m_elementLock, so taking that lock here could deadlock. Hubs may be absent, and then only
// the flags change.
void CCamera::UpdateChannelState(const IAbstractChannelObserver::Param &param)
{
    CInterfaceSet *registry = Registry();
    switch (param.type) {
    case 0:
        m_bFlagA = true;
        Post(ICameraObserver::CAMERA_CHANNEL_ENABLED, std::string());
        break;
    // Disabling clears both flags, as a disabled channel does not count as online either. The
    // camera's observers get no notification from here; the data hub is told instead.
    case 1:
        m_bFlagA = false;
        m_bFlagB = false;
        if (IObserverDataHub *hub = registry->GetObserverDataHub())
            hub->DisableCamera(GetGroupID(), param.channelGUID);
        break;
    case 2:
        m_bFlagB = true;
        Post(ICameraObserver::CAMERA_CHANNEL_ONLINE, std::string());
        break;
    case 3:
        m_bFlagB = false;
        Post(ICameraObserver::CAMERA_CHANNEL_OFFLINE, std::string());
        break;
    case 4:
        Post(ICameraObserver::CAMERA_PICTURE_CAPTURED, std::string());
        break;
    case 5:
        Post(ICameraObserver::CAMERA_CHANNEL_EVENT5, std::string());
        break;
    case 6:
        if (IObserverDataHub *hub = registry->GetObserverDataHub())
            hub->SyncCameraName(GetID(), param.name);
        break;
    // The deletion is only signalled to the hub. Unbinding here would wait for the channel's
    // running notification, which is this very call.
    case 1000:
        m_bFlagA = false;
        m_bFlagB = false;
        if (INetworkDataHub *hub = registry->GetNetworkDataHub())
            hub->SignalDeleteCamera(GetGroupID(), GetID());
        break;
    default:
        break;
    }
}

} // namespace talvix
