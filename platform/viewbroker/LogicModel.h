#pragma once
// The UI data controller's logic models: trees of groups (areas, one per
// device) and their cameras, on the toolkit's combination model.
//
// CEncodeLogicModel shows the group manager's groups in its order, each a
// row (ROLE_NODE_TYPE NODE_GROUP, ROLE_GROUP_ID its id, ROLE_CAMERA_ID -1)
// with its cameras as child rows (NODE_CAMERA, ROLE_CAMERA_ID its id,
// ROLE_GROUP_ID -1), ids as int. It follows the group manager's and the
// groups' notifications on the GUI thread by inserting, removing and moving
// rows, never by a reset, so the rows' own data (check states) and a view's
// current index survive. It leaves every observer list synchronously when it
// is destroyed. GUI thread only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include <QList>
#include <QStandardItem>
#include <QString>

#include "CommonTypes.h"
#include "EntityObserver.h"
#include "widgetry/Combination_Model.h"

namespace talvix {
class IGroup;
class IGroupManager;
} // namespace talvix

namespace Widgetry {
class CStandardItemModel;
}

namespace ViewBroker {

// How a logic model is to be built; the encoding-device tree is the same
// whatever it holds.
struct LogicNodeParam
{
    uint8_t byValue0 = 0;
    uint8_t byValue1 = 0;
    QString strText;
    uint8_t byFlags[15] = {};
};
static_assert(offsetof(LogicNodeParam, strText) == 8 && offsetof(LogicNodeParam, byFlags) == 16 &&
                  sizeof(LogicNodeParam) == 32,
              "LogicNodeParam keeps its natural 64-bit layout");

// A group row.
class CLogicAreaModel : public QStandardItem
{
public:
    static constexpr int kType = QStandardItem::UserType + 1;
    CLogicAreaModel(talvix::ID id, const QString &name);
    int type() const override { return kType; }
    talvix::ID GetAreaID() const;
    QString GetAreaName() const { return text(); }
};

// A camera row.
class CLogicCameraModel : public QStandardItem
{
public:
    static constexpr int kType = QStandardItem::UserType + 2;
    CLogicCameraModel(talvix::ID id, const QString &name);
    int type() const override { return kType; }
    talvix::ID GetID() const;
    QString GetName() const { return text(); }
};

class CLogicModel : public Widgetry::CCombination_Model
{
    Q_OBJECT

public:
    explicit CLogicModel(QObject *pParent = nullptr);
    ~CLogicModel() override;

    // The camera row (a child row with ROLE_CAMERA_ID id) or the group row
    // (a top-level row with ROLE_GROUP_ID id) of that id in the joined
    // models; null when there is none.
    CLogicCameraModel *FindCameraByCameraID(talvix::ID id) const;
    CLogicAreaModel *FindAreaByAreaID(talvix::ID id) const;
};

class CEncodeLogicModel : public CLogicModel,
                          public talvix::IGroupManagerObserver,
                          public talvix::IGroupObserver
{
    Q_OBJECT

public:
    // pGroupManager may be null: the model stays empty.
    CEncodeLogicModel(talvix::IGroupManager *pGroupManager, QObject *pParent, const LogicNodeParam &param);
    ~CEncodeLogicModel() override;

    // The group rows, in row order; valid while their rows are there.
    void GetAllAreaModels(QList<CLogicAreaModel *> &areas) const;
    static talvix::ID GetAreaID(const CLogicAreaModel *pArea);
    // The camera rows of that group, in row order; none for an unknown id.
    void GetAllCamerasByAreaID(talvix::ID areaID, QList<CLogicCameraModel *> &cameras) const;
    const LogicNodeParam &GetLogicNodeParam() const { return m_param; }

    // Notifications, on the notify loop: the rows follow on the GUI thread.
    void UpdateGroupManagerState(const talvix::IGroupManagerObserver::Param &param) override;
    void UpdateGroupState(const talvix::IGroupObserver::Param &param) override;

private:
    void ScheduleSync();
    // Brings the rows in step with the group manager.
    void Sync();
    void SyncCameras(CLogicAreaModel *pArea);
    CLogicAreaModel *AreaAt(int row) const;
    void ObserveGroup(talvix::ID id);
    void LeaveGroup(talvix::ID id);

    talvix::IGroupManager *const m_pGroupManager;
    const LogicNodeParam m_param;
    Widgetry::CStandardItemModel *m_pItems;
    std::map<talvix::ID, talvix::IGroup *> m_groups; // the groups observed
    std::atomic<bool> m_bSyncQueued{false};
};

} // namespace ViewBroker
