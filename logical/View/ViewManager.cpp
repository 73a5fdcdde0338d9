#include "ViewManager.h"

#include <algorithm>
#include <iterator>

#include "DestroyEntityTask.h"
#include "EntityDB.h"
#include "EntityErrors.h"
#include "TransactionScope.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
typedef std::unique_lock<std::shared_mutex> WriteLock;
typedef std::shared_lock<std::shared_mutex> ReadLock;

// Split types of the default views made on a first start, in order.
const int kDefaultSplitTypes[] = {0, 1, 4, 6};
} // namespace

CViewManager::CViewManager() : m_factory(this) {}

// Pending notifications are revoked first; one under way is waited for.
CViewManager::~CViewManager()
{
    m_factory.RevokeAll();
}

void CViewManager::Load()
{
    std::vector<ViewInfoRecord> rows;
    ViewInfoTable::SelectAll(rows);
    std::vector<ID> created;
    {
        WriteLock lock(m_lock);
        for (const ViewInfoRecord &row : rows) {
            const ID id = static_cast<ID>(row.ID);
            if (m_views.count(id))
                continue; // the first row of an id is kept
            // A row the program did not write may hold other than 64 camera
            // ids or too many windows; the view brings both into range.
            ViewRef view(row.SplitType == SPLIT_TYPE_CUSTOM
                             ? new CView(id, row.Name, row.ViewType, row.SplitType, row.CameraIDs,
                                         row.CustomSplit)
                             : new CView(id, row.Name, row.ViewType, row.SplitType, row.CameraIDs));
            m_views.emplace(id, view);
        }
        if (m_views.empty())
            for (int splitType : kDefaultSplitTypes)
                created.push_back(CreateLocked(std::string(), VIEW_TYPE_DEFAULT, splitType,
                                               std::vector<int>(), nullptr, true)
                                      ->GetID());
    }
    for (ID id : created)
        PostNotification(IViewManagerObserver::Param(0, id));
}

ViewRef CViewManager::CreateView(const std::string &name, int splitType,
                                 const std::vector<int> &cameraIds)
{
    const size_t windows = static_cast<size_t>(GetSplitWindowCount(splitType));
    if (!cameraIds.empty() && cameraIds.size() != windows)
        return ViewRef();
    ViewRef view;
    {
        WriteLock lock(m_lock);
        view = CreateLocked(name, VIEW_TYPE_USER, splitType, cameraIds, nullptr);
    }
    if (view)
        PostNotification(IViewManagerObserver::Param(0, view->GetID()));
    return view;
}

ViewRef CViewManager::CreateViewWithCustomSplit(const std::string &name, int splitType,
                                                const std::vector<int> &cameraIds,
                                                const CustomSplitRecord &split)
{
    // Every window needs a camera entry.
    if (!IsGridNumInRange(split.GridNum))
        return ViewRef();
    const size_t windows = static_cast<size_t>(
        splitType == SPLIT_TYPE_CUSTOM ? split.GridNum : GetSplitWindowCount(splitType));
    if (!cameraIds.empty() && cameraIds.size() != windows)
        return ViewRef();
    ViewRef view;
    {
        WriteLock lock(m_lock);
        view = CreateLocked(name, VIEW_TYPE_USER, splitType, cameraIds, &split);
    }
    if (view)
        PostNotification(IViewManagerObserver::Param(0, view->GetID()));
    return view;
}

ViewRef CViewManager::CreateLocked(const std::string &name, int viewType, int splitType,
                                   const std::vector<int> &cameraIds,
                                   const CustomSplitRecord *split, bool bKeepUnwritten)
{
    std::vector<int> ids = cameraIds;
    ids.resize(VIEW_CAMERA_COUNT, -1);

    CustomSplitRecord custom;
    bool written = true;
    if (split) {
        custom = *split;
        // Only a custom split type gets a row of its own. An id the caller
        // brought names another view's row (or none) and is not kept: the
        // view would later change or delete that row.
        if (splitType == SPLIT_TYPE_CUSTOM)
            written = InsertCustomSplitRow(custom);
        else
            custom.ID = -1;
    }

    // Past the ids in memory as well: a default view whose row could not be
    // written must not have its id given twice.
    int maxId = 0;
    written = written && ViewInfoTable::GetMaxID(maxId);
    if (!m_views.empty())
        maxId = std::max(maxId, static_cast<int>(m_views.rbegin()->first));
    const ID id = static_cast<ID>(maxId + 1);

    ViewInfoRecord record;
    record.ID = static_cast<int>(id);
    record.Name = name;
    record.ViewType = viewType;
    record.SplitType = splitType;
    record.CameraIDs = ids;
    record.CustomSplit = custom;
    if (written && !ViewInfoTable::Insert(record)) {
        written = false;
        if (custom.ID != -1 && splitType == SPLIT_TYPE_CUSTOM)
            CustomSplitTable::Delete(custom.ID); // no view names it
    }
    if (!written) {
        EntityError::Fail(EntityError::kDatabase);
        if (!bKeepUnwritten)
            return ViewRef();
    }

    ViewRef view(new CView(id, name, viewType, splitType, ids, custom));
    m_views.emplace(id, view);
    return view;
}

bool CViewManager::DeleteView(ID id)
{
    ViewRef view;
    {
        WriteLock lock(m_lock);
        auto it = m_views.find(id);
        if (it == m_views.end() || it->second->IsDefaultViewType())
            return false;
        // The row goes first: a view whose row stays in the file stays too.
        if (!CommitWrite([id] { return ViewInfoTable::Delete(static_cast<int>(id)); }))
            return EntityError::Fail(EntityError::kDatabase);
        view = it->second;
        m_views.erase(it);
        // Refuses changes from now on; the destruction is posted below.
        view->SetValid(false);
    }
    // The view dies on the notify loop once nothing else holds it.
    PostDestroyEntity(Zezoz::CScopedRefptr<CEntity>(view.get()));
    PostNotification(IViewManagerObserver::Param(1, id));
    return true;
}

bool CViewManager::ListViews(std::vector<ViewRef> &views, Filter filter)
{
    // Given back outside the lock.
    views.clear();
    ReadLock lock(m_lock);
    views.reserve(m_views.size());
    for (const auto &entry : m_views) {
        const bool isDefault = entry.second->IsDefaultViewType();
        if (filter == Filter::kAll || (filter == Filter::kDefault) == isDefault)
            views.push_back(entry.second);
    }
    return true;
}

bool CViewManager::GetViews(std::vector<ViewRef> &views)
{
    return ListViews(views, Filter::kAll);
}

bool CViewManager::GetDefaultTypeViews(std::vector<ViewRef> &views)
{
    return ListViews(views, Filter::kDefault);
}

bool CViewManager::GetOtherTypeViews(std::vector<ViewRef> &views)
{
    return ListViews(views, Filter::kOther);
}

bool CViewManager::RemoveCameraFromViews(ID camera)
{
    // Each view posts its own change: done without the manager's lock.
    std::vector<ViewRef> views;
    GetViews(views);
    for (const ViewRef &view : views)
        view->RemoveCamera(camera);
    return true;
}

ViewRef CViewManager::GetView(ID id)
{
    ReadLock lock(m_lock);
    auto it = m_views.find(id);
    return it == m_views.end() ? ViewRef() : it->second;
}

ViewRef CViewManager::GetAdjacentView(ID id, int step)
{
    ReadLock lock(m_lock);
    auto it = m_views.find(id);
    if (it == m_views.end())
        return ViewRef();
    const long long size = static_cast<long long>(m_views.size());
    const long long index = std::distance(m_views.begin(), it);
    const long long target = (size + step % size + index) % size;
    auto at = m_views.begin();
    std::advance(at, target);
    return at->second;
}

bool CViewManager::AddObserver(IViewManagerObserver *observer)
{
    return m_observers.AddObserver(observer);
}
bool CViewManager::RemoveObserver(IViewManagerObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CViewManager::RemoveObserverSync(IViewManagerObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

bool CViewManager::PostNotification(const IViewManagerObserver::Param &param)
{
    return Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(
        m_factory.NewRunnableMethod(&CViewManager::NotifyObservers, param));
}

void CViewManager::NotifyObservers(const IViewManagerObserver::Param &param)
{
    m_observers.Notify(&IViewManagerObserver::UpdateViewManagerState, param);
}

} // namespace talvix
