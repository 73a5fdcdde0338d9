/*
 * Holds one camera view: its name, its split into windows, the camera shown in each window and an
 * optional custom split, all guarded by m_lock. A setter checks that the view may change, answers
 * true at once when nothing differs, writes the database row and only then changes the memory. It
 * builds the notification while still holding the lock, so that it describes one state, and posts
 * it after the release. The message loop for notifications later runs NotifyObservers.
 * RemoveCamera differs, as it changes the memory whatever the write answers.
 */
#include "View.h"

#include <algorithm>

#include "Camera.h"
#include "EntityDB.h"
#include "EntityErrors.h"
#include "Group.h"
#include "GroupManager.h"
#include "HubTransaction.h"
#include "TransactionScope.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const int kWindowCount = static_cast<int>(VIEW_CAMERA_COUNT);

// One mutex for all views, because they draw their custom split ids from the same table.
std::mutex &CustomSplitRowMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Brings a list to exactly VIEW_CAMERA_COUNT entries, cutting a longer one and filling a shorter
// one with -1. Code that takes the first windows of m_cameraIDs relies on this fixed length.
std::vector<int> FitCameraIDs(std::vector<int> ids)
{
    ids.resize(VIEW_CAMERA_COUNT, -1);
    return ids;
}

// GridNum is used as a count into m_cameraIDs, so a stored number outside the range would lead
// past the end of the list.
CustomSplitRecord FitCustomSplit(CustomSplitRecord split)
{
    split.GridNum = std::clamp(split.GridNum, 0, kWindowCount);
    return split;
}

// The ID is left out on purpose: a caller's ID does not count as a change, and SetCustomSplit
// replaces it anyway.
bool SameSplit(const CustomSplitRecord &a, const CustomSplitRecord &b)
{
    return a.GridNum == b.GridNum && a.RowStretch == b.RowStretch &&
           a.ColumnStretch == b.ColumnStretch && a.GridPositions == b.GridPositions;
}

// A row that could not be written: the view keeps what its rows hold.
bool NotWritten() { return EntityError::Fail(EntityError::kDatabase); }
} // namespace

// Fixed layouts only. An unknown type has 0 windows, and so does the custom type here, whose count
// WindowCountLocked takes from the view's own split.
int GetSplitWindowCount(int splitType)
{
    switch (splitType) {
    case 0:
        return 1;
    case 1:
    case 100:
        return 4;
    case 2:
    case 101:
        return 6;
    case 102:
        return 7;
    case 3:
        return 8;
    case 4:
    case 103:
        return 9;
    case 104:
        return 12;
    case 5:
        return 13;
    case 6:
    case 105:
        return 16;
    case 106:
        return 24;
    case 7:
        return 25;
    case 8:
        return 32;
    case 9:
    case 107:
        return 36;
    case 108:
        return 48;
    case 10:
        return 64;
    default:
        return 0;
    }
}

// Gives the split the next free id and inserts it: with 7 as the highest id in the table, the new
// row gets 8. The lock spans both the query and the insert; otherwise two views could both read 7
// and both try 8. On failure the ID is -1 again, the mark of a split without a row.
bool InsertCustomSplitRow(CustomSplitRecord &split)
{
    std::lock_guard<std::mutex> lock(CustomSplitRowMutex());
    int maxId = 0;
    split.ID = -1;
    if (!CustomSplitTable::GetMaxID(maxId))
        return false;
    split.ID = maxId + 1;
    if (CustomSplitTable::Insert(split))
        return true;
    split.ID = -1;
    return false;
}

CView::CView(ID id, const std::string &name, int viewType, int splitType,
             const std::vector<int> &cameraIds)
    : CEntity(id), m_strName(name), m_nViewType(viewType), m_nSplitType(splitType),
      m_cameraIDs(FitCameraIDs(cameraIds)), m_factory(this)
{
}

CView::CView(ID id, const std::string &name, int viewType, int splitType,
             const std::vector<int> &cameraIds, const CustomSplitRecord &customSplit)
    : CEntity(id), m_strName(name), m_nViewType(viewType), m_nSplitType(splitType),
      m_cameraIDs(FitCameraIDs(cameraIds)), m_customSplit(FitCustomSplit(customSplit)),
      m_factory(this)
{
}

// Pending notifications are revoked first; one under way is waited for.
CView::~CView()
{
    m_factory.RevokeAll();
}

// Called with m_lock held, as are the other methods whose names end in Locked.
int CView::WindowCountLocked() const
{
    if (m_nSplitType == SPLIT_TYPE_CUSTOM)
        return m_customSplit.GridNum;
    return GetSplitWindowCount(m_nSplitType);
}

std::vector<int> CView::WindowIdsLocked() const
{
    return std::vector<int>(m_cameraIDs.begin(), m_cameraIDs.begin() + WindowCountLocked());
}

std::string CView::GetName() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_strName;
}

int CView::GetSplitType() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nSplitType;
}

// An ordinary view replaces the content of out with one entry per window. A default view ignores
// its own list and appends the cameras of all groups, followed by one -1 per window: 4 windows and
// 3 cameras add 7 entries, three ids and then four times -1. The result can therefore be longer
// than the window count, and a view with 0 windows adds nothing.
bool CView::GetCameras(std::vector<int> &out)
{
    int windows = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        windows = WindowCountLocked();
        out.reserve(static_cast<size_t>(windows));
        if (!IsDefaultViewType()) {
            out.assign(m_cameraIDs.begin(), m_cameraIDs.begin() + windows);
            return true;
        }
    }
    // A default view shows what the groups hold now; the group manager is
    // asked without the view's lock.
    if (windows > 0) {
        std::vector<GroupRef> groups;
        Zezoz::CSingleton<CGroupManager>::Instance()->GetGroups(groups);
        for (const GroupRef &group : groups) {
            std::vector<CameraRef> cameras;
            group->GetCameras(cameras);
            for (const CameraRef &camera : cameras)
                out.push_back(static_cast<int>(camera->GetID()));
        }
    }
    out.insert(out.end(), static_cast<size_t>(windows), -1);
    return true;
}

CustomSplitRecord &CView::GetCustomSplit(CustomSplitRecord &split) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    split = m_customSplit;
    return split;
}

// Hands out the full camera list, including entries beyond the windows of the present split,
// unlike the notifications, which mostly carry the visible part.
ViewInfoRecord &CView::GetViewInfo(ViewInfoRecord &info) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    info.ID = static_cast<int>(GetID());
    info.Name = m_strName;
    info.ViewType = m_nViewType;
    info.SplitType = m_nSplitType;
    info.CameraIDs = m_cameraIDs;
    info.CustomSplit = m_customSplit;
    return info;
}

bool CView::ContainsCamera(ID camera) const
{
    // -1 marks an empty window, never a camera.
    if (!IsValid() || camera == INVALID_ID)
        return false;
    // The whole list is searched, so a camera also counts when the present split has too few
    // windows to show it.
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_cameraIDs.begin(), m_cameraIDs.end(), static_cast<int>(camera)) !=
           m_cameraIDs.end();
}

bool CView::SetName(const std::string &name)
{
    IViewObserver::Param param;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!CanChangeLocked())
            return false;
        if (name == m_strName)
            return true;
        // The row is written before the memory changes, so after a failed write the view still
        // matches its row and no observer hears of a change.
        if (!CommitWrite([&] { return ViewInfoTable::UpdateName(name, static_cast<int>(GetID())); }))
            return NotWritten();
        m_strName = name;
        // The second argument tells observers what changed: 0 for the name, 1 for the split type
        // or custom split, 2 for the cameras.
        param = IViewObserver::Param(GetID(), 0, name, m_nSplitType, WindowIdsLocked(),
                                     CustomSplitRecord());
    }
    PostNotification(param);
    return true;
}

bool CView::SetSplitType(int splitType)
{
    IViewObserver::Param param;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!CanChangeLocked())
            return false;
        if (splitType == m_nSplitType)
            return true;
        if (!CommitWrite(
                [&] { return ViewInfoTable::UpdateSplitType(splitType, static_cast<int>(GetID())); }))
            return NotWritten();
        // The camera list stays untouched. Going from type 7 with 25 windows to type 0 with one
        // hides 24 entries, and going back shows them again, unless SetCameraIDs has cleared them
        // meanwhile.
        m_nSplitType = splitType;
        param = IViewObserver::Param(GetID(), 1, m_strName, splitType, WindowIdsLocked(),
                                     m_customSplit);
    }
    PostNotification(param);
    return true;
}

bool CView::SetCameraIDs(const std::vector<int> &cameraIds)
{
    IViewObserver::Param param;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!CanChangeLocked())
            return false;
        // The caller must pass one entry per window of the present split, with -1 for an empty
        // window, so a new split has to be set before its cameras.
        const size_t windows = static_cast<size_t>(WindowCountLocked());
        if (cameraIds.size() != windows)
            return false;
        // Equal visible entries are not enough; the hidden ones must be empty too. After a change
        // from 25 windows to one, setting the same single camera still writes the row and clears
        // the other 24 entries.
        const bool unchanged =
            std::equal(cameraIds.begin(), cameraIds.end(), m_cameraIDs.begin()) &&
            std::all_of(m_cameraIDs.begin() + windows, m_cameraIDs.end(),
                        [](int id) { return id == -1; });
        if (unchanged)
            return true;
        std::vector<int> stored = FitCameraIDs(cameraIds);
        if (!CommitWrite(
                [&] { return ViewInfoTable::UpdateCameraIDs(stored, static_cast<int>(GetID())); }))
            return NotWritten();
        m_cameraIDs = std::move(stored);
        param = IViewObserver::Param(GetID(), 2, m_strName, m_nSplitType, cameraIds,
                                     CustomSplitRecord());
    }
    PostNotification(param);
    return true;
}

bool CView::SetCustomSplit(const CustomSplitRecord &split)
{
    // Every window needs a camera entry.
    if (!IsGridNumInRange(split.GridNum))
        return false;
    // Its statements are made good one by one, each on its own: a device's
    // burst left open is committed first so that none of them joins it; a
    // burst that did not reach the file fails the change like any failed save.
    if (!HubTransaction()->Commit())
        return NotWritten();
    IViewObserver::Param param;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!CanChangeLocked())
            return false;
        if (SameSplit(split, m_customSplit))
            return true;
        const int id = static_cast<int>(GetID());
        // Three cases follow. A view without a row inserts one, or changes only the memory when
        // GridNum is 0; a view with a row deletes it when GridNum becomes 0; otherwise the row is
        // updated in place under its old ID.
        CustomSplitRecord copy = split;
        // The split's ID names the view's own row or is -1: an id the caller
        // brought may name another view's row, which must not be changed.
        // Nothing changes in memory unless the rows took the change.
        if (m_customSplit.ID == -1) {
            copy.ID = -1;
            if (copy.GridNum > 0) {
                // The split row comes first and the view's reference second, so the view never
                // names a row that does not exist. If the second step fails, the new row is
                // deleted again.
                if (!InsertCustomSplitRow(copy))
                    return NotWritten();
                if (!ViewInfoTable::UpdateCustomSplitID(copy.ID, id)) {
                    CustomSplitTable::Delete(copy.ID); // no view names it
                    return NotWritten();
                }
            }
        } else if (copy.GridNum == 0) {
            // The view lets go of its row first: a row left behind when the
            // delete fails belongs to no view, like that of a deleted view.
            if (!ViewInfoTable::UpdateCustomSplitID(-1, id))
                return NotWritten();
            CustomSplitTable::Delete(m_customSplit.ID);
            copy.ID = -1;
        } else {
            copy.ID = m_customSplit.ID;
            if (!CustomSplitTable::Update(copy))
                return NotWritten();
        }
        // Assigned before the notification is built, because WindowIdsLocked counts the windows by
        // the new GridNum when the custom type is active.
        m_customSplit = copy;
        param = IViewObserver::Param(GetID(), 1, m_strName, m_nSplitType, WindowIdsLocked(), split);
    }
    PostNotification(param);
    return true;
}

void CView::RemoveCamera(ID camera)
{
    if (camera == INVALID_ID)
        return;
    IViewObserver::Param param;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!IsValid())
            return;
        // The entry is emptied in place and the others keep their windows: removing 5 from 5, 9,
        // -1 leaves -1, 9, -1.
        auto it = std::find(m_cameraIDs.begin(), m_cameraIDs.end(), static_cast<int>(camera));
        if (it == m_cameraIDs.end())
            return;
        *it = -1;
        // The answer is not used: the camera leaves the view in memory and observers are told even
        // when the row could not be updated.
        ViewInfoTable::UpdateCameraIDs(m_cameraIDs, static_cast<int>(GetID()));
        param = IViewObserver::Param(GetID(), 2, m_strName, m_nSplitType, WindowIdsLocked(),
                                     CustomSplitRecord());
    }
    PostNotification(param);
}

bool CView::AddObserver(IViewObserver *observer)
{
    return m_observers.AddObserver(observer);
}
bool CView::RemoveObserver(IViewObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CView::RemoveObserverSync(IViewObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

bool CView::PostNotification(const IViewObserver::Param &param)
{
    // The task is made through m_factory so that the destructor's RevokeAll can cancel it while it
    // still waits in the queue.
    return Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(
        m_factory.NewRunnableMethod(&CView::NotifyObservers, param));
}

void CView::NotifyObservers(const IViewObserver::Param &param)
{
    m_observers.Notify(&IViewObserver::UpdateViewState, param);
}

} // namespace talvix
