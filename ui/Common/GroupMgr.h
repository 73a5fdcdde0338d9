#pragma once
// The user interface's view of the UI data controller's encoding-device
// model (groups as areas, and their cameras): it lists every camera of every
// area, and fetches the cameras of rows as they come and go. Nothing in the
// program makes it. GUI thread only.
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>

#include "CommonTypes.h"
#include "widgetry/UiSingleton.h"

namespace ViewBroker {
class CEncodeLogicModel;
class CLogicCameraModel;
} // namespace ViewBroker

class CGroupMgr : public QObject, public Widgetry::CUiSingleton<CGroupMgr>
{
    Q_OBJECT

public:
    CGroupMgr();
    ~CGroupMgr() override;

    // Every camera of every area, area by area, in row order. Empty without
    // a model, or once the controller deleted it.
    void GetAllCameras(QList<ViewBroker::CLogicCameraModel *> &cameras);
    // The ids of those cameras, in the same order.
    static void GetCameraIDs(const QList<ViewBroker::CLogicCameraModel *> &cameras, std::vector<talvix::ID> &ids);

public slots:
    // Row first: a group row has its area's cameras fetched, a camera row
    // its camera (from the controller); the results are not kept.
    void OnGroupInsert(const QModelIndex &parent, int first, int last);
    // Row first: its camera is fetched from the controller.
    void OnGroupRemove(const QModelIndex &parent, int first, int last);

private:
    QPointer<ViewBroker::CEncodeLogicModel> m_pModel;
};
