/*
 * Holds the ordered cameras of one group and the disabled channels it waits for. Each camera is in
 * m_cameras by id and in m_order by place; both change under m_cameraLock, and Renumber then
 * matches the sequences to the list. CreateCamera turns an enabled channel into a row and a
 * camera, while a disabled one goes to Wait until its event asks the hub for the camera. Removal
 * is made of the row, TakeOut for the containers and ForgetCamera for channel, destruction and
 * notice. m_waiting has a lock of its own, and whoever takes an entry out releases its handle.
 */
#include "CameraGroup.h"

#include <iterator>

#include "DestroyEntityTask.h"
#include "EntityDB.h"
#include "EntityErrors.h"
#include "Group.h"
#include "GroupManager.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "LogicalSettings.h"
#include "TransactionScope.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"
#include "zezoz/StringUtil.h"

namespace talvix {

namespace {
typedef boost::unique_lock<boost::shared_mutex> WriteLock;
typedef boost::shared_lock<boost::shared_mutex> ReadLock;

void SetError(int code) { Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, code); }
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }
} // namespace

// The group is kept as a plain pointer that Post and the row writes use, so it must outlive this
// object.
CCameraGroup::CCameraGroup(CGroup *group) : m_pGroup(group) {}

// Waiting channels still have this object as their observer and must let go of it before it
// disappears. Cameras are not unbound here; ForgetAllCameras or UnbindAllCameras does that.
CCameraGroup::~CCameraGroup() { ReleaseWaitingChannels(); }

// The types used here are 1 for a camera added, 2 for one taken out and 3 for one moved. The index
// is -1 for a removal and for an attach at the end.
void CCameraGroup::Post(int type, ID camera, int index)
{
    m_pGroup->PostNotification(IGroupObserver::Param(m_pGroup->GetID(), type, std::string(), camera, index));
}

// Takes m_cameraLock through GetCameraCount, so it must not be called with that lock held. The
// group's limit is tested first: with a limit of 64, a count of 63 goes on to the overall limit
// and 64 is refused.
bool CCameraGroup::CanAddCamera()
{
    const unsigned count = static_cast<unsigned>(GetCameraCount());
    if (count >= Zezoz::CSingleton<CLogicalSettings>::Instance()->GetMaxGroupCameraCount()) {
        SetError(EntityError::kGroupFull);
        return false;
    }
    if (Zezoz::CSingleton<CGroupManager>::Instance()->IsCameraLimitReached()) {
        SetError(EntityError::kCameraLimit);
        return false;
    }
    return true;
}

// Takes no lock itself; the caller holds m_cameraLock.
CameraRef CCameraGroup::FindCameraOfChannel(IAbstractChannel *channel)
{
    for (const auto &entry : m_cameras)
        if (entry.second->IsSameChannel(channel))
            return entry.second;
    return CameraRef();
}

// Gives the place of the first camera that belongs behind the channel, or -1 for the end. With
// equal values 27 and values 28 of 1, 2 and 5 in the list, a channel with 3 gets place 2. An equal
// value 28 is passed over, so the newcomer goes behind it.
int CCameraGroup::FindInsertIndex(IAbstractChannel *channel)
{
    if (!channel)
        return -1;
    const int value27 = channel->GetChannelValue27();
    const unsigned value28 = static_cast<unsigned>(channel->GetChannelValue28());
    int k = 0;
    for (const CameraRef &camera : m_order) {
        // Unsigned: an unbound camera's -1 sorts after every channel.
        if (camera->GetChannelValue27() >= value27 &&
            static_cast<unsigned>(camera->GetChannelValue28()) > value28)
            return k;
        ++k;
    }
    return -1;
}

// Takes over the handle and keeps one per GUID. True means the channel is being waited for; false
// means the entry was used up or replaced before this call ended.
bool CCameraGroup::Wait(IAbstractChannel *channel)
{
    const std::string guid = channel->GetChannelGUID();
    IAbstractChannel *replaced = nullptr;
    {
        WriteLock lock(m_waitingLock);
        auto it = m_waiting.find(guid);
        if (it != m_waiting.end()) {
            if (it->second == channel) {
                // Already waiting on this handle: give back the extra one.
                lock.unlock();
                Registry()->ReleaseChannel(channel);
                return true;
            }
            replaced = it->second;
            it->second = channel;
        } else {
            m_waiting.emplace(guid, channel);
        }
    }
    // Done after m_waitingLock is released: the sync removal waits for a running
    // UpdateChannelState, which needs that lock itself.
    if (replaced) {
        replaced->RemoveObserverSync(this);
        Registry()->ReleaseChannel(replaced);
    }
    // The entry is stored before observing starts, since an event that finds no entry is dropped.
    channel->AddObserver(this);
    if (!channel->IsEnabled())
        return true;
    // Enabled between the first look and the registration: the event may have
    // gone by, so act on it here unless the event already took the entry.
    {
        WriteLock lock(m_waitingLock);
        auto it = m_waiting.find(guid);
        if (it == m_waiting.end() || it->second != channel)
            return false;
        // Erasing the entry is the claim to it. The event handler does the same under the same
        // lock, so only one of the two asks the hub for the camera.
        m_waiting.erase(it);
    }
    channel->RemoveObserverSync(this);
    Registry()->ReleaseChannel(channel);
    if (IObserverDataHub *hub = Registry()->GetObserverDataHub())
        hub->CreateCamera(m_pGroup->GetID(), guid);
    return false;
}

// Null comes back on failure and also for a disabled channel, which sets no error here. On success
// the camera holds the handle, and its UnbindChannel gives it back.
CameraRef CCameraGroup::CreateCamera(IAbstractChannel *channel, int index)
{
    if (!channel) {
        SetError(EntityError::kBadArgument);
        return CameraRef();
    }
    if (!channel->IsEnabled()) {
        // Watched through a handle of its own; the caller keeps the one it gave.
        if (IAbstractChannel *own = Registry()->FindChannel(channel->GetChannelGUID(), std::string()))
            Wait(own);
        return CameraRef();
    }
    // Read before any lock is taken: the channel belongs to the device manager.
    const std::string name = Zezoz::StringUtil::StringEraseInvalidChar(channel->GetChannelName());

    // Cameras of every group are made one at a time, so that neither the
    // limits checked nor the new id change before the row is written.
    CGroupManager *manager = Zezoz::CSingleton<CGroupManager>::Instance();
    const std::unique_lock<std::mutex> creating = manager->LockCameraCreation();
    if (!CanAddCamera())
        return CameraRef();
    ID id = INVALID_ID;
    if (!manager->NewCameraID(id)) {
        SetError(EntityError::kDatabase);
        return CameraRef();
    }

    CameraRef camera;
    size_t place = 0;
    {
        // The duplicate check, the row and both containers share one lock, so no camera for the
        // same channel can enter the group in between.
        WriteLock lock(m_cameraLock);
        if (FindCameraOfChannel(channel)) {
            SetError(EntityError::kCameraInGroup);
            return CameraRef();
        }
        if (index == -1)
            index = FindInsertIndex(channel);
        // As unsigned, -1 becomes 4294967295 and is cut to the size of the list: with five cameras
        // it means place 5, the end. An index of 9 ends up there too.
        place = std::min(static_cast<size_t>(static_cast<unsigned>(index)), m_order.size());
        if (m_cameras.count(id)) {
            // A group not yet in the manager disagrees with the table: never
            // reuse an id that is in use.
            SetError(EntityError::kDatabase);
            return CameraRef();
        }

        // The row goes first: a refused row leaves no camera observing the channel.
        CameraRecord record;
        record.ID = static_cast<int>(id);
        record.GroupID = static_cast<int>(m_pGroup->GetID());
        SetRecordText(record.Name, name);
        SetRecordText(record.ChannelGUID, channel->GetChannelGUID());
        if (!CameraTable::Insert(record)) {
            SetError(EntityError::kDatabase);
            return CameraRef();
        }

        camera = new CCamera(id, name, m_pGroup, channel, static_cast<int>(place));
        m_cameras.emplace(id, camera);
        auto at = m_order.begin();
        std::advance(at, place);
        m_order.insert(at, camera);
        // The new camera got its place from the constructor, so only those behind it shift: an
        // insert at 1 into a list of three renumbers places 2 and 3.
        Renumber(place + 1);
    }
    // A row that joined a device's burst is saved only with the burst.
    HubTransaction()->NoteCameraWritten(m_pGroup->GetID(), id);
    Post(1, camera->GetID(), static_cast<int>(place));
    return camera;
}

// Adds one id per channel, so results line up with the input: a null second channel of three gives
// INVALID_ID between two ids. The answer is true even then; callers must look at the ids, which
// are appended to what the vector holds.
bool CCameraGroup::CreateCameras(const std::vector<IAbstractChannel *> &channels,
                                 std::vector<ID> &ids)
{
    for (IAbstractChannel *channel : channels) {
        CameraRef camera = channel ? CreateCamera(channel, -1) : CameraRef();
        ids.push_back(camera ? camera->GetID() : INVALID_ID);
    }
    return true;
}

bool CCameraGroup::WatchChannels(const std::vector<IAbstractChannel *> &channels)
{
    // Takes over the handles: an enabled channel is not watched and goes back.
    for (IAbstractChannel *channel : channels) {
        if (!channel)
            continue;
        if (channel->IsEnabled())
            Registry()->ReleaseChannel(channel);
        else
            Wait(channel);
    }
    return true;
}

// Places are counted afresh from the rows kept, so they run 0, 1, 2 without gaps. A row whose id
// is already present is dropped and uses up no place.
void CCameraGroup::LoadCameras()
{
    std::vector<CameraRecord> rows;
    CameraTable::SelectByGroup(rows, static_cast<int>(m_pGroup->GetID()));
    WriteLock lock(m_cameraLock);
    int place = 0;
    for (const CameraRecord &row : rows) {
        CameraRef camera(new CCamera(static_cast<ID>(row.ID), row.Name, m_pGroup, row.StreamType,
                                     row.ProtocolType, place, row.RotateType,
                                     row.PlaybackStreamType, row.StreamProtocolType,
                                     row.StreamTypeDisplay, row.ChannelGUID, row.VideoLevel));
        if (m_cameras.emplace(camera->GetID(), camera).second) {
            m_order.push_back(camera);
            ++place;
        }
    }
}

// The caller holds m_cameraLock; shared is enough, because the list is only read and each sequence
// is atomic. Rows are not written until SaveSequences.
void CCameraGroup::Renumber(size_t from)
{
    size_t k = 0;
    for (const CameraRef &camera : m_order) {
        if (k >= from)
            camera->SetSequence(static_cast<int>(k));
        ++k;
    }
}

// Removes the camera from both containers and reports its former place, from which the caller
// renumbers. The returned reference keeps the camera alive; place is left untouched when the id is
// unknown.
CameraRef CCameraGroup::TakeOut(ID id, size_t &place)
{
    WriteLock lock(m_cameraLock);
    auto it = m_cameras.find(id);
    if (it == m_cameras.end())
        return CameraRef();
    CameraRef camera = it->second;
    m_cameras.erase(it);
    place = 0;
    for (auto o = m_order.begin(); o != m_order.end(); ++o, ++place)
        if (*o == camera) {
            m_order.erase(o);
            break;
        }
    return camera;
}

bool CCameraGroup::DeleteCamera(ID id)
{
    if (!FindCamera(id)) {
        SetError(EntityError::kNoSuchCamera);
        return false;
    }
    // The row goes first: a camera whose row stays in the file stays in memory.
    if (!CommitWrite([id] { return CameraTable::Delete(static_cast<int>(id)); })) {
        SetError(EntityError::kDatabase);
        return false;
    }
    size_t place = 0;
    CameraRef camera = TakeOut(id, place);
    if (!camera)
        return true; // another caller took it out meanwhile
    ForgetCamera(camera);
    ReadLock lock(m_cameraLock);
    Renumber(place);
    return true;
}

// Answers false without setting an error when nothing matches.
bool CCameraGroup::DeleteCameraByChannel(StrGUID channelGUID, const std::string &elementName)
{
    CameraRef camera;
    size_t place = 0;
    {
        WriteLock lock(m_cameraLock);
        auto o = m_order.begin();
        for (; o != m_order.end(); ++o, ++place)
            if ((*o)->GetChannelGUID() == channelGUID && (*o)->GetDeviceElementName() == elementName)
                break;
        if (o == m_order.end())
            return false;
        camera = *o;
        m_order.erase(o);
        m_cameras.erase(camera->GetID());
    }
    DestroyCamera(camera);
    ReadLock lock(m_cameraLock);
    Renumber(place);
    return true;
}

void CCameraGroup::DestroyCamera(const CameraRef &camera)
{
    CameraTable::Delete(static_cast<int>(camera->GetID()));
    ForgetCamera(camera);
}

// The channel is unbound before the camera is handed over for destruction, since the destructor
// does not do it. Row and containers are the caller's part.
void CCameraGroup::ForgetCamera(const CameraRef &camera)
{
    const ID id = camera->GetID();
    camera->UnbindChannel();
    PostDestroyEntity(Zezoz::CScopedRefptr<CEntity>(camera.get()));
    Post(2, id, -1);
}

// Deletes rows only; ForgetAllCameras is the matching step for memory. It stops at the first
// failure: if the second of three ids fails, the first row has been deleted and the third not
// tried, and undoing that is up to the caller's transaction.
bool CCameraGroup::DeleteCameraRows()
{
    std::vector<ID> ids;
    {
        ReadLock lock(m_cameraLock);
        for (const auto &entry : m_cameras)
            ids.push_back(entry.first);
    }
    for (ID id : ids)
        if (!CameraTable::Delete(static_cast<int>(id))) {
            SetError(EntityError::kDatabase);
            return false;
        }
    return true;
}

void CCameraGroup::ForgetAllCameras()
{
    {
        WriteLock lock(m_cameraLock);
        for (const auto &entry : m_cameras)
            ForgetCamera(entry.second);
        m_cameras.clear();
        m_order.clear();
    }
    ReleaseWaitingChannels();
}

// Accepts the list CreateCameras fills, INVALID_ID entries included. Places shift with every
// removal, so the renumbering is done once at the end and from 0.
void CCameraGroup::ForgetCameras(const std::vector<ID> &ids)
{
    for (ID id : ids) {
        if (id == INVALID_ID)
            continue;
        size_t place = 0;
        if (CameraRef camera = TakeOut(id, place))
            ForgetCamera(camera);
    }
    ReadLock lock(m_cameraLock);
    Renumber(0);
}

// Takes the camera out for a move: channel and row stay as they are, and the returned reference
// can go to AttachCamera of another group.
CameraRef CCameraGroup::DetachCamera(ID id)
{
    size_t place = 0;
    CameraRef camera = TakeOut(id, place);
    if (!camera)
        return CameraRef();
    {
        ReadLock lock(m_cameraLock);
        Renumber(place);
    }
    Post(2, id, -1);
    return camera;
}

bool CCameraGroup::AttachCamera(const CameraRef &camera, int index)
{
    if (!camera) {
        SetError(EntityError::kBadArgument);
        return false;
    }
    {
        WriteLock lock(m_cameraLock);
        if (!m_cameras.emplace(camera->GetID(), camera).second) {
            SetError(EntityError::kCameraInGroup);
            return false;
        }
        if (index == -1) {
            camera->SetSequence(static_cast<int>(m_order.size()));
            m_order.push_back(camera);
        } else {
            // The camera is already in m_cameras, so size minus one is the length of the list
            // before the insert. With three cameras present, an index of 9 becomes min(9, 3), the
            // end.
            const size_t place =
                std::min(static_cast<size_t>(static_cast<unsigned>(index)), m_cameras.size() - 1);
            camera->SetSequence(static_cast<int>(place));
            auto at = m_order.begin();
            std::advance(at, place);
            m_order.insert(at, camera);
            Renumber(place + 1);
            index = static_cast<int>(place);
        }
    }
    // Also writes the group id to the row, and so runs after the camera lock is released.
    camera->SetGroup(m_pGroup);
    Post(1, camera->GetID(), index);
    return true;
}

// The index is the final place, counted after the camera has left the list: moving A to 2 in A B C
// D gives B C A D. An index of -1 moves to the end, and a camera already in place causes no
// notification.
bool CCameraGroup::MoveCamera(ID id, int index)
{
    WriteLock lock(m_cameraLock);
    auto o = m_order.begin();
    int place = 0;
    for (; o != m_order.end(); ++o, ++place)
        if ((*o)->GetID() == id)
            break;
    if (o == m_order.end()) {
        SetError(EntityError::kNoSuchCamera);
        return false;
    }
    if (place == index)
        return true;
    CameraRef camera = *o;
    m_order.erase(o);
    const size_t to = std::min(static_cast<size_t>(static_cast<unsigned>(index)), m_order.size());
    auto at = m_order.begin();
    std::advance(at, to);
    m_order.insert(at, camera);
    Post(3, id, static_cast<int>(to));
    Renumber(0);
    return true;
}

// Lets go of the cameras without deleting rows or posting removals, so LoadCameras can build them
// again from the table.
void CCameraGroup::UnbindAllCameras()
{
    {
        WriteLock lock(m_cameraLock);
        for (const auto &entry : m_cameras)
            entry.second->UnbindChannel();
        m_cameras.clear();
        m_order.clear();
    }
    ReleaseWaitingChannels();
}

// Renumbering after a move or removal changes memory only; this is where the places reach the
// rows.
void CCameraGroup::SaveSequences()
{
    ReadLock lock(m_cameraLock);
    for (const CameraRef &camera : m_order)
        camera->SaveSequence();
}

// Hands out references copied in place order, so the caller can walk them without the lock while
// cameras leave the group.
bool CCameraGroup::GetCameras(std::vector<CameraRef> &cameras)
{
    cameras.clear();
    ReadLock lock(m_cameraLock);
    cameras.assign(m_order.begin(), m_order.end());
    return true;
}

CameraRef CCameraGroup::FindCamera(ID id)
{
    ReadLock lock(m_cameraLock);
    auto it = m_cameras.find(id);
    return it == m_cameras.end() ? CameraRef() : it->second;
}

// Compares what the camera itself stores, so it needs no bound channel, unlike
// FindCameraOfChannel.
CameraRef CCameraGroup::FindCameraByChannel(StrGUID channelGUID, const std::string &elementName)
{
    ReadLock lock(m_cameraLock);
    for (const CameraRef &camera : m_order)
        if (camera->GetChannelGUID() == channelGUID && camera->GetDeviceElementName() == elementName)
            return camera;
    return CameraRef();
}

int CCameraGroup::GetCameraCount()
{
    ReadLock lock(m_cameraLock);
    return static_cast<int>(m_cameras.size());
}

// The map is sorted by id, so its last key is the largest; an empty group answers 0.
ID CCameraGroup::GetMaxCameraID()
{
    ReadLock lock(m_cameraLock);
    return m_cameras.empty() ? 0 : m_cameras.rbegin()->first;
}

// Acts on a waiting channel that was enabled (0) or is going away (1000). Both end the wait, but
// only 0 asks the hub for a camera.
void CCameraGroup::UpdateChannelState(const IAbstractChannelObserver::Param &param)
{
    if (param.type != 0 && param.type != 1000)
        return;
    IAbstractChannel *channel = nullptr;
    {
        WriteLock lock(m_waitingLock);
        auto it = m_waiting.find(param.channelGUID);
        if (it == m_waiting.end())
            return;
        channel = it->second;
        m_waiting.erase(it);
    }
    // Copied now because the channel may not be used once its handle has been released.
    const StrGUID guid = channel->GetChannelGUID();
    // Inside the channel's own notification: the removal that does not wait.
    channel->RemoveObserver(this);
    Registry()->ReleaseChannel(channel);
    if (param.type == 0)
        if (IObserverDataHub *hub = Registry()->GetObserverDataHub())
            hub->CreateCamera(m_pGroup->GetID(), guid);
}

void CCameraGroup::ReleaseWaitingChannels()
{
    std::map<std::string, IAbstractChannel *> waiting;
    {
        // The map is emptied under the lock and the channels are let go outside it, because the
        // sync removal waits for a running UpdateChannelState that may want this lock. An event
        // arriving meanwhile finds no entry and returns.
        WriteLock lock(m_waitingLock);
        waiting.swap(m_waiting);
    }
    for (const auto &entry : waiting) {
        entry.second->RemoveObserverSync(this);
        Registry()->ReleaseChannel(entry.second);
    }
}

} // namespace talvix
