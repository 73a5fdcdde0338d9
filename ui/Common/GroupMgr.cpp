/*
 * Follows the controller's encoding-group model: the constructor takes the model and connects its
 * row signals, and the slots fetch cameras for the row reported. GetAllCameras walks the model
 * afresh at each call, and GetCameraIDs turns such a list into ids. The model is held by a
 * QPointer, so each use tests it first.
 */
#include "GroupMgr.h"

#include "GuiThread.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"

CGroupMgr::CGroupMgr()
{
    Talvix::MoveToGuiThread(this);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (controller == nullptr)
        return;
    // Without a controller or a model the object still exists, but it is connected to nothing and
    // lists no cameras; it does not try again later.
    m_pModel = controller->GetEncodeGroupMgrModel();
    if (!m_pModel)
        return;
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, &CGroupMgr::OnGroupInsert);
    // The signal before the removal is needed: OnGroupRemove reads the row's data, which is gone
    // once the row is.
    connect(m_pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CGroupMgr::OnGroupRemove);
}

CGroupMgr::~CGroupMgr() = default;

void CGroupMgr::GetAllCameras(QList<ViewBroker::CLogicCameraModel *> &cameras)
{
    cameras.clear();
    if (!m_pModel)
        return;
    QList<ViewBroker::CLogicAreaModel *> areas;
    m_pModel->GetAllAreaModels(areas);
    for (ViewBroker::CLogicAreaModel *area : areas) {
        // A new list for each area keeps the cameras gathered so far apart from what the call does
        // to its argument.
        QList<ViewBroker::CLogicCameraModel *> ofArea;
        m_pModel->GetAllCamerasByAreaID(ViewBroker::CEncodeLogicModel::GetAreaID(area), ofArea);
        cameras += ofArea;
    }
}

void CGroupMgr::GetCameraIDs(const QList<ViewBroker::CLogicCameraModel *> &cameras, std::vector<talvix::ID> &ids)
{
    ids.clear();
    // Each pointer is used without a null test, so the list must hold live cameras.
    for (const ViewBroker::CLogicCameraModel *camera : cameras)
        ids.push_back(camera->GetID());
}

void CGroupMgr::OnGroupInsert(const QModelIndex &parent, int first, int)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (!m_pModel || controller == nullptr)
        return;
    const QModelIndex row = m_pModel->index(first, 0, parent);
    // The node type decides which id role is read: the group id for a group, the camera id for a
    // camera. Other kinds are passed over.
    switch (row.data(ViewBroker::ROLE_NODE_TYPE).toInt()) {
    case ViewBroker::NODE_GROUP: {
        QList<ViewBroker::CLogicCameraModel *> cameras;
        m_pModel->GetAllCamerasByAreaID(static_cast<talvix::ID>(row.data(ViewBroker::ROLE_GROUP_ID).toInt()),
                                        cameras);
        break;
    }
    case ViewBroker::NODE_CAMERA:
        controller->GetICameraByID(static_cast<talvix::ID>(row.data(ViewBroker::ROLE_CAMERA_ID).toInt()));
        break;
    default:
        break;
    }
}

void CGroupMgr::OnGroupRemove(const QModelIndex &parent, int first, int)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (!m_pModel || controller == nullptr)
        return;
    const QModelIndex row = m_pModel->index(first, 0, parent);
    controller->GetICameraByID(static_cast<talvix::ID>(row.data(ViewBroker::ROLE_CAMERA_ID).toInt()));
}
