/*
 * Carries calls made through the view interfaces to the reference-counted views and to their
 * manager, and turns the answers into plain values: ids, records and raw interface pointers. A
 * view delegate passes each call to the one view it holds, while the manager delegate fetches the
 * singleton first. List calls gather references in a local vector, which a shared helper then
 * copies into records or wraps in new delegates. Nothing is locked or checked here; refusals are
 * decided by the view or the manager and come back as false, -1 or null.
 */
#include "ViewDelegate.h"

#include "ViewManager.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
CViewManager *Manager()
{
    return Zezoz::CSingleton<CViewManager>::Instance();
}

// The manager's list answer, the caller's vector untouched when it fails.
bool ToInfos(bool ok, const std::vector<ViewRef> &views, std::vector<ViewInfoRecord> &infos)
{
    if (!ok)
        return false;
    infos.clear();
    infos.reserve(views.size());
    for (const ViewRef &view : views) {
        ViewInfoRecord info;
        // The record is copied into the vector before the local one ends, so the infos are a
        // snapshot and do not follow later changes of the view.
        infos.push_back(view->GetViewInfo(info));
    }
    return true;
}

// Former pointers are the caller's to give back; they are not deleted here.
bool ToDelegates(bool ok, const std::vector<ViewRef> &views, std::vector<IView *> &out)
{
    if (!ok)
        return false;
    out.clear();
    out.reserve(views.size());
    // Each delegate takes a reference of its own, so its view stays alive when the caller's local
    // vector of references is gone.
    for (const ViewRef &view : views)
        out.push_back(new CViewDelegate(view));
    return true;
}
} // namespace

CViewDelegate::CViewDelegate(const ViewRef &view) : m_view(view) {}

CViewDelegate::~CViewDelegate() = default;

ID CViewDelegate::GetID()
{
    return m_view->GetID();
}
std::string CViewDelegate::GetName()
{
    return m_view->GetName();
}
bool CViewDelegate::IsDefaultViewType()
{
    return m_view->IsDefaultViewType();
}
int CViewDelegate::GetSplitType()
{
    return m_view->GetSplitType();
}
bool CViewDelegate::GetCameras(std::vector<int> &cameraIds)
{
    return m_view->GetCameras(cameraIds);
}

CustomSplitRecord CViewDelegate::GetCustomSplit()
{
    CustomSplitRecord split;
    // The view answers a reference to the local it has just filled; returning by value copies it
    // out before that local ends.
    return m_view->GetCustomSplit(split);
}

ViewInfoRecord CViewDelegate::GetViewInfo()
{
    ViewInfoRecord info;
    return m_view->GetViewInfo(info);
}

bool CViewDelegate::ContainsCamera(ID camera)
{
    return m_view->ContainsCamera(camera);
}
bool CViewDelegate::SetName(const std::string &name)
{
    return m_view->SetName(name);
}
bool CViewDelegate::SetSplitType(int splitType)
{
    return m_view->SetSplitType(splitType);
}
bool CViewDelegate::SetCameraIDs(const std::vector<int> &cameraIds)
{
    return m_view->SetCameraIDs(cameraIds);
}
bool CViewDelegate::SetCustomSplit(const CustomSplitRecord &split)
{
    return m_view->SetCustomSplit(split);
}
bool CViewDelegate::AddObserver(IViewObserver *observer)
{
    return m_view->AddObserver(observer);
}
bool CViewDelegate::RemoveObserver(IViewObserver *observer)
{
    return m_view->RemoveObserver(observer);
}
bool CViewDelegate::RemoveObserverSync(IViewObserver *observer)
{
    return m_view->RemoveObserverSync(observer);
}

int CViewManagerDelegate::CreateViewWithCustomSplit(const std::string &name, int splitType,
                                                    const std::vector<int> &cameraIds,
                                                    const CustomSplitRecord &split)
{
    // The reference the manager took for the caller goes with `view`.
    ViewRef view = Manager()->CreateViewWithCustomSplit(name, splitType, cameraIds, split);
    // The manager's map goes on holding the view after this local reference ends, so the id can be
    // given to GetView later. A null view, from a refusal or from rows that could not be written,
    // becomes -1.
    return view ? static_cast<int>(view->GetID()) : -1;
}

int CViewManagerDelegate::CreateView(const std::string &name, int splitType,
                                     const std::vector<int> &cameraIds)
{
    ViewRef view = Manager()->CreateView(name, splitType, cameraIds);
    return view ? static_cast<int>(view->GetID()) : -1;
}

bool CViewManagerDelegate::DeleteView(ID view)
{
    return Manager()->DeleteView(view);
}

bool CViewManagerDelegate::GetViewInfos(std::vector<ViewInfoRecord> &infos)
{
    std::vector<ViewRef> views;
    // The manager fills views before ToInfos starts to run, and views is passed by reference, so
    // the order in which the arguments are evaluated does not matter.
    return ToInfos(Manager()->GetViews(views), views, infos);
}

bool CViewManagerDelegate::GetDefaultViewInfos(std::vector<ViewInfoRecord> &infos)
{
    std::vector<ViewRef> views;
    return ToInfos(Manager()->GetDefaultTypeViews(views), views, infos);
}

bool CViewManagerDelegate::GetOtherViewInfos(std::vector<ViewInfoRecord> &infos)
{
    std::vector<ViewRef> views;
    return ToInfos(Manager()->GetOtherTypeViews(views), views, infos);
}

bool CViewManagerDelegate::RemoveCameraFromViews(ID camera)
{
    // True also when no view showed the camera: the manager asks every view in turn and reports no
    // count.
    return Manager()->RemoveCameraFromViews(camera);
}

IView *CViewManagerDelegate::GetView(ID view)
{
    ViewRef found = Manager()->GetView(view);
    // Two calls with the same id give two delegates on one view, and each has to be given back. An
    // unknown id gives null.
    return found ? new CViewDelegate(found) : nullptr;
}

bool CViewManagerDelegate::GetViews(std::vector<IView *> &views)
{
    std::vector<ViewRef> found;
    return ToDelegates(Manager()->GetViews(found), found, views);
}

bool CViewManagerDelegate::GetDefaultViews(std::vector<IView *> &views)
{
    std::vector<ViewRef> found;
    return ToDelegates(Manager()->GetDefaultTypeViews(found), found, views);
}

bool CViewManagerDelegate::GetOtherViews(std::vector<IView *> &views)
{
    std::vector<ViewRef> found;
    return ToDelegates(Manager()->GetOtherTypeViews(found), found, views);
}

bool CViewManagerDelegate::ReleaseView(IView *view)
{
    // Drops only the delegate and its reference; the view lives on while the manager or another
    // delegate holds it. Null is accepted, since deleting a null pointer does nothing.
    delete view;
    return true;
}

bool CViewManagerDelegate::AddObserver(IViewManagerObserver *observer)
{
    return Manager()->AddObserver(observer);
}

bool CViewManagerDelegate::RemoveObserver(IViewManagerObserver *observer)
{
    return Manager()->RemoveObserver(observer);
}

bool CViewManagerDelegate::RemoveObserverSync(IViewManagerObserver *observer)
{
    return Manager()->RemoveObserverSync(observer);
}

} // namespace talvix
