#pragma once
// A named arrangement of live-view windows: a split type that fixes how many
// windows there are, the camera of each window and, for the custom split
// type, a custom split that gives the window count and places itself.
// Default views (view type 0) show the cameras of all groups and refuse
// every change; user views (view type 1) show the cameras stored in them.
#include <mutex>
#include <string>
#include <vector>

#include "Entity.h"
#include "EntityRecords.h"
#include "ObserverList.h"
#include "ViewObserver.h"
#include "zezoz/RefCounted.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

// View types.
const int VIEW_TYPE_DEFAULT = 0;
const int VIEW_TYPE_USER = 1;

// Windows of a split type; 0 for a type outside the table, the custom split
// type included (its count comes from its custom split).
int GetSplitWindowCount(int splitType);

// Gives split a new CustomSplit row (MAX(ID) + 1) and writes it. Views and
// the view manager take new rows only through here, so that two splits made
// at once never get the same id. False, with split.ID -1, when the row could
// not be written.
bool InsertCustomSplitRow(CustomSplitRecord &split);

// True when a custom split fits a view: every window has a camera entry.
inline bool IsGridNumInRange(int gridNum)
{
    return gridNum >= 0 && gridNum <= static_cast<int>(VIEW_CAMERA_COUNT);
}

class CView : public CEntity
{
public:
    // Camera ids are brought to 64 entries (filled with -1 or cut) and a
    // custom split's window count to 0..64, so that every window has an entry.
    CView(ID id, const std::string &name, int viewType, int splitType,
          const std::vector<int> &cameraIds);
    CView(ID id, const std::string &name, int viewType, int splitType,
          const std::vector<int> &cameraIds, const CustomSplitRecord &customSplit);
    ~CView() override;

    std::string GetName() const;
    bool IsDefaultViewType() const { return m_nViewType == VIEW_TYPE_DEFAULT; }
    int GetViewType() const { return m_nViewType; }
    int GetSplitType() const;
    // User view: out becomes the ids of its windows. Default view: every
    // camera of every group in group order, then -1 once per window, is
    // appended to what out holds. Always true.
    bool GetCameras(std::vector<int> &out);
    // Fills split with a copy of the view's custom split and answers it.
    CustomSplitRecord &GetCustomSplit(CustomSplitRecord &split) const;
    ViewInfoRecord &GetViewInfo(ViewInfoRecord &info) const;
    bool ContainsCamera(ID camera) const;

    // The setters write the view's rows first: rows that cannot be written
    // leave the view as it was and answer false with error 50 (a refusal
    // answers false and sets no error).
    bool SetName(const std::string &name);
    bool SetSplitType(int splitType);
    // Exactly one id per window; later entries become -1.
    bool SetCameraIDs(const std::vector<int> &cameraIds);
    // GridNum 0 removes the view's custom split row; a GridNum below 0 or
    // above 64 is refused.
    bool SetCustomSplit(const CustomSplitRecord &split);
    // Empties the first window showing the camera (when a camera leaves).
    void RemoveCamera(ID camera);

    bool AddObserver(IViewObserver *observer);
    bool RemoveObserver(IViewObserver *observer);
    bool RemoveObserverSync(IViewObserver *observer);

    bool PostNotification(const IViewObserver::Param &param);

private:
    void NotifyObservers(const IViewObserver::Param &param);
    // Callers hold m_lock.
    int WindowCountLocked() const;
    std::vector<int> WindowIdsLocked() const;
    bool CanChangeLocked() const { return IsValid() && !IsDefaultViewType(); }

    // Guards the state below. Statements on the view's rows run under it so
    // that rows change in the same order as memory (the connection calls
    // nothing back); the group manager is never asked and nothing is posted
    // under it.
    mutable std::mutex m_lock;
    std::string m_strName;
    const int m_nViewType;
    int m_nSplitType;
    std::vector<int> m_cameraIDs;    // always VIEW_CAMERA_COUNT entries
    CustomSplitRecord m_customSplit; // ID: the view's own CustomSplit row, or -1
    Zezoz::CScopedRunnableMethodFactory<CView> m_factory;
    CObserverList<IViewObserver> m_observers;
};

typedef Zezoz::CScopedRefptr<CView> ViewRef;

} // namespace talvix
