#pragma once
// The view and view manager interfaces handed to the user interface and the
// plug-ins. Operations are declared in slot order: outside code calls them
// by place.
#include <string>
#include <vector>

#include "CommonTypes.h"
// ViewInfoRecord and CustomSplitRecord, handed out by value.
#include "ViewInfo.h"
#include "ViewObserver.h"

namespace talvix {

class IView
{
public:
    virtual ~IView() = default;                                       // [0]
    virtual ID GetID() = 0;                                           // [1]
    virtual std::string GetName() = 0;                                // [2]
    virtual bool IsDefaultViewType() = 0;                             // [3]
    virtual int GetSplitType() = 0;                                   // [4]
    virtual bool GetCameras(std::vector<int> &cameraIds) = 0;         // [5]
    virtual CustomSplitRecord GetCustomSplit() = 0;                   // [6]
    virtual ViewInfoRecord GetViewInfo() = 0;                         // [7]
    virtual bool ContainsCamera(ID camera) = 0;                       // [8]
    virtual bool SetName(const std::string &name) = 0;                // [9]
    virtual bool SetSplitType(int splitType) = 0;                     // [10]
    virtual bool SetCameraIDs(const std::vector<int> &cameraIds) = 0; // [11]
    virtual bool SetCustomSplit(const CustomSplitRecord &split) = 0;  // [12]
    virtual bool AddObserver(IViewObserver *observer) = 0;            // [13]
    // [14] may be called from inside the view's own notification.
    virtual bool RemoveObserver(IViewObserver *observer) = 0;
    // [15] waits for a running notification; never call it from inside one.
    virtual bool RemoveObserverSync(IViewObserver *observer) = 0;
};

// Every IView it hands out is the caller's, given back with ReleaseView.
class IViewManager
{
public:
    virtual ~IViewManager() = default; // [0]
    // [1] the new view's ID, or -1 when no view was made.
    virtual int CreateViewWithCustomSplit(const std::string &name, int splitType,
                                          const std::vector<int> &cameraIds,
                                          const CustomSplitRecord &split) = 0;
    // [2] the new view's ID, or -1.
    virtual int CreateView(const std::string &name, int splitType,
                           const std::vector<int> &cameraIds) = 0;
    virtual bool DeleteView(ID view) = 0;                                     // [3]
    virtual bool GetViewInfos(std::vector<ViewInfoRecord> &infos) = 0;        // [4]
    virtual bool GetDefaultViewInfos(std::vector<ViewInfoRecord> &infos) = 0; // [5]
    virtual bool GetOtherViewInfos(std::vector<ViewInfoRecord> &infos) = 0;   // [6]
    virtual bool RemoveCameraFromViews(ID camera) = 0;                        // [7]
    virtual IView *GetView(ID view) = 0;                                      // [8] null if none
    // [9]-[11] the caller's vector is emptied (its former pointers are not
    // given back) and one new IView per view appended, in id order.
    virtual bool GetViews(std::vector<IView *> &views) = 0;        // [9]
    virtual bool GetDefaultViews(std::vector<IView *> &views) = 0; // [10]
    virtual bool GetOtherViews(std::vector<IView *> &views) = 0;   // [11]
    virtual bool ReleaseView(IView *view) = 0;                     // [12] null is fine
    virtual bool AddObserver(IViewManagerObserver *observer) = 0;  // [13]
    // [14] may be called from inside the manager's own notification.
    virtual bool RemoveObserver(IViewManagerObserver *observer) = 0;
    // [15] waits for a running notification; never call it from inside one.
    virtual bool RemoveObserverSync(IViewManagerObserver *observer) = 0;
};

} // namespace talvix
