#pragma once
// The owner of every view: loads them (making the four default views on a
// first start), creates and deletes user views, answers lookups and lists in
// id order, takes a removed camera out of every view, and tells its
// observers about created and deleted views.
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "EntityRecords.h"
#include "ObserverList.h"
#include "View.h"
#include "ViewObserver.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

class CViewManager final
{
public:
    CViewManager();
    ~CViewManager();
    CViewManager(const CViewManager &) = delete;
    CViewManager &operator=(const CViewManager &) = delete;

    // Reads every view; on an empty table makes the default views.
    void Load();
    // Views stay in memory until the manager is destroyed.
    void Unload() {}

    // Null when camera ids are given and their number is not the split's
    // window count, and with error 50 when its rows could not be written.
    // The view is returned with a reference for the caller.
    ViewRef CreateView(const std::string &name, int splitType, const std::vector<int> &cameraIds);
    // As CreateView; with the custom split type the split's GridNum is the
    // window count. Null for a GridNum below 0 or above 64.
    ViewRef CreateViewWithCustomSplit(const std::string &name, int splitType,
                                      const std::vector<int> &cameraIds,
                                      const CustomSplitRecord &split);
    // False for an unknown id and for a default view.
    bool DeleteView(ID id);

    // The vector is emptied first; views come in id order. Always true.
    bool GetViews(std::vector<ViewRef> &views);
    bool GetDefaultTypeViews(std::vector<ViewRef> &views);
    bool GetOtherTypeViews(std::vector<ViewRef> &views);
    bool RemoveCameraFromViews(ID camera);
    ViewRef GetView(ID id);
    // The view step places after id in id order, wrapping at both ends.
    ViewRef GetAdjacentView(ID id, int step);

    bool AddObserver(IViewManagerObserver *observer);
    bool RemoveObserver(IViewManagerObserver *observer);
    bool RemoveObserverSync(IViewManagerObserver *observer);

    bool PostNotification(const IViewManagerObserver::Param &param);

private:
    enum class Filter { kAll, kDefault, kOther };
    bool ListViews(std::vector<ViewRef> &views, Filter filter);
    // The new view, written and put in the map; the caller holds m_lock
    // for writing (a new id is MAX(ID) + 1, so reading it, writing the row
    // and filling the map are one step) and posts the creation once it has
    // let the lock go. Rows that cannot be written give null with error 50,
    // unless bKeepUnwritten: a default view, which every start without views
    // makes again with the same id, is kept in memory all the same.
    ViewRef CreateLocked(const std::string &name, int viewType, int splitType,
                         const std::vector<int> &cameraIds, const CustomSplitRecord *split,
                         bool bKeepUnwritten = false);
    void NotifyObservers(const IViewManagerObserver::Param &param);

    // Taken before any view's lock; never held while posting or while a
    // view asks the group manager for cameras.
    std::shared_mutex m_lock;
    std::map<ID, ViewRef> m_views;
    Zezoz::CScopedRunnableMethodFactory<CViewManager> m_factory;
    CObserverList<IViewManagerObserver> m_observers;
};

} // namespace talvix
