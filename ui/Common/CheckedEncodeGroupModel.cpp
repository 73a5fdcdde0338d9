/*
 * Keeps ticks on a two-level tree of devices and their cameras, and reads or sets them in bulk for
 * the camera rows. Writes of the check state are redirected to a separate store role, and reads
 * look there first, so the bulk methods and the views see the same state. The bulk methods all go
 * through one walk over the second level and leave the ticks of the device rows alone.
 */
#include "CheckedEncodeGroupModel.h"

#include "PluginManager.h"
#include "viewbroker/ModelRoles.h"
#include "zezoz/Singleton.h"

namespace {

ViewBroker::LogicNodeParam CheckedTreeParam()
{
    ViewBroker::LogicNodeParam param;
    param.byValue0 = 0;
    param.byValue1 = 1;
    param.byFlags[1] = 1;
    return param;
}

} // namespace

CCheckedEncodeGroupModel::CCheckedEncodeGroupModel(QObject *pParent)
    : CEncodeLogicModel(Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetGroupManager(),
                        pParent, CheckedTreeParam())
{
    setHeaderData(0, Qt::Horizontal, tr("All"), Qt::DisplayRole);
    setHeaderData(0, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    setHeaderData(0, Qt::Horizontal, true, ViewBroker::ROLE_HEADER_CHECKABLE);
    setHeaderData(0, Qt::Horizontal, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter),
                  Qt::TextAlignmentRole);
}

CCheckedEncodeGroupModel::~CCheckedEncodeGroupModel() = default;

// Visits the children of each top-level row, so a device without cameras contributes nothing. The
// callback may set data but must not add or remove rows, as the walk goes by row number.
template <class F> void CCheckedEncodeGroupModel::ForEachCamera(F f) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex area = index(row, 0);
        for (int child = 0; child < rowCount(area); ++child)
            f(index(child, 0, area));
    }
}

QList<talvix::ID> CCheckedEncodeGroupModel::GetCheckedCameraIDs() const
{
    QList<talvix::ID> ids;
    ForEachCamera([&ids](const QModelIndex &camera) {
        // Reading through the index reaches the data() override below, so a camera never ticked
        // counts as unchecked.
        if (camera.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            ids.append(camera.data(ViewBroker::ROLE_CAMERA_ID).toUInt());
    });
    return ids;
}

// Replaces the earlier selection. With cameras 3 and 4 in the tree, the ids {3, 9} tick 3 and
// clear 4, and 9 has no effect; an empty list clears every camera.
void CCheckedEncodeGroupModel::SetCheckedCameras(const QList<talvix::ID> &ids)
{
    ForEachCamera([this, &ids](const QModelIndex &camera) {
        const bool ticked = ids.contains(camera.data(ViewBroker::ROLE_CAMERA_ID).toUInt());
        setData(camera, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    });
}

void CCheckedEncodeGroupModel::ClearChecks()
{
    ForEachCamera(
        [this](const QModelIndex &camera) { setData(camera, Qt::Unchecked, Qt::CheckStateRole); });
}

QVariant CCheckedEncodeGroupModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::CheckStateRole)
        return CEncodeLogicModel::data(index, role);
    // The stored state wins, then the base model's own, then unchecked for a valid index.
    const QVariant stored = CEncodeLogicModel::data(index, ViewBroker::ROLE_CHECK_STATE_STORE);
    if (stored.isValid())
        return stored;
    const QVariant own = CEncodeLogicModel::data(index, Qt::CheckStateRole);
    if (own.isValid() || !index.isValid())
        return own;
    // Without a state a view shows no box and takes no tick.
    return static_cast<int>(Qt::Unchecked);
}

bool CCheckedEncodeGroupModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole)
        return CEncodeLogicModel::setData(index, value, role);
    // When the base refuses the value nothing changed, so no signal is sent.
    if (!CEncodeLogicModel::setData(index, value, ViewBroker::ROLE_CHECK_STATE_STORE))
        return false;
    // The store changed; tell the views what they see changed.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags CCheckedEncodeGroupModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = CEncodeLogicModel::flags(index);
    // An invalid index stands for the root, which has no box to tick.
    return index.isValid() ? flags | Qt::ItemIsUserCheckable : flags;
}
