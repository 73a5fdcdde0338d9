#pragma once
// The view and view manager as the user interface and the plug-ins see
// them. A view delegate holds one reference to its view, so the view stays
// in memory while the delegate lives, also after it was deleted. The
// manager delegate holds nothing and goes to the manager singleton on every
// call; every view delegate it hands out is the caller's, given back with
// ReleaseView.
#include "View.h"
#include "ViewInterface.h"

namespace talvix {

class CViewDelegate : public IView
{
public:
    explicit CViewDelegate(const ViewRef &view);
    ~CViewDelegate() override;

    ID GetID() override;
    std::string GetName() override;
    bool IsDefaultViewType() override;
    int GetSplitType() override;
    bool GetCameras(std::vector<int> &cameraIds) override;
    CustomSplitRecord GetCustomSplit() override;
    ViewInfoRecord GetViewInfo() override;
    bool ContainsCamera(ID camera) override;
    bool SetName(const std::string &name) override;
    bool SetSplitType(int splitType) override;
    bool SetCameraIDs(const std::vector<int> &cameraIds) override;
    bool SetCustomSplit(const CustomSplitRecord &split) override;
    bool AddObserver(IViewObserver *observer) override;
    bool RemoveObserver(IViewObserver *observer) override;
    bool RemoveObserverSync(IViewObserver *observer) override;

private:
    const ViewRef m_view;
};

class CViewManagerDelegate : public IViewManager
{
public:
    CViewManagerDelegate() = default;
    ~CViewManagerDelegate() override = default;

    int CreateViewWithCustomSplit(const std::string &name, int splitType,
                                  const std::vector<int> &cameraIds,
                                  const CustomSplitRecord &split) override;
    int CreateView(const std::string &name, int splitType,
                   const std::vector<int> &cameraIds) override;
    bool DeleteView(ID view) override;
    bool GetViewInfos(std::vector<ViewInfoRecord> &infos) override;
    bool GetDefaultViewInfos(std::vector<ViewInfoRecord> &infos) override;
    bool GetOtherViewInfos(std::vector<ViewInfoRecord> &infos) override;
    bool RemoveCameraFromViews(ID camera) override;
    IView *GetView(ID view) override;
    bool GetViews(std::vector<IView *> &views) override;
    bool GetDefaultViews(std::vector<IView *> &views) override;
    bool GetOtherViews(std::vector<IView *> &views) override;
    bool ReleaseView(IView *view) override;
    bool AddObserver(IViewManagerObserver *observer) override;
    bool RemoveObserver(IViewManagerObserver *observer) override;
    bool RemoveObserverSync(IViewManagerObserver *observer) override;
};

} // namespace talvix
