/*
 * Reports what is ticked in three checkable device lists. The plug-in list filters its ticked
 * top-level rows by kind through one shared walk, the matrix list does the same for a single kind,
 * and the ACS list also goes down to child rows. Ticks live in the rows themselves and each getter
 * walks them again, so a result describes the moment of the call, and returned indexes should be
 * used before the model changes.
 */
#include "CheckedDeviceModel.h"

#include "InterfaceSet.h"
#include "viewbroker/DeviceManagerModel.h"
#include "zezoz/Singleton.h"

using ViewBroker::ROLE_DEVICE_GUID;
using ViewBroker::ROLE_NODE_TYPE;

namespace {

// A row without a kind reads as 0, which matches none of the kinds asked for by number but does
// pass the filters that only exclude kinds.
int KindOf(const QModelIndex &index)
{
    return index.data(ROLE_NODE_TYPE).toInt();
}

QString GUIDOf(const QModelIndex &index)
{
    return index.data(ROLE_DEVICE_GUID).toString();
}

} // namespace

CCheckedDeviceModel::CCheckedDeviceModel(QObject *pParent)
    : CCheckableModel<CDeviceCombinationModel>(true, false, false, pParent)
{
}

CCheckedDeviceModel::~CCheckedDeviceModel() = default;

// Calling rowCount without a parent keeps the walk to top-level rows. IsChecked wants Qt::Checked
// exactly, so a partially checked row is left out.
template <class Pass>
QModelIndexList CCheckedDeviceModel::CheckedRows(Pass pass) const
{
    QModelIndexList rows;
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        if (IsChecked(index) && pass(KindOf(index)))
            rows.append(index);
    }
    return rows;
}

// Keeps the order of the rows; a row that holds no id contributes 0.
QList<int> CCheckedDeviceModel::IDsOf(const QModelIndexList &rows) const
{
    QList<int> ids;
    for (const QModelIndex &index : rows)
        ids.append(index.data(ROLE_OBJECT_ID).toInt());
    return ids;
}

QList<int> CCheckedDeviceModel::GetCheckedIDsOfKind55() const
{
    return IDsOf(GetCheckedIndexesOfKind55());
}

QList<int> CCheckedDeviceModel::GetCheckedIDsOfKind59() const
{
    return IDsOf(GetCheckedIndexesOfKind59());
}

QList<int> CCheckedDeviceModel::GetCheckedIDsOfKind91() const
{
    return IDsOf(GetCheckedIndexesOfKind91());
}

QStringList CCheckedDeviceModel::GetCheckedDeviceGUIDs() const
{
    QStringList guids;
    // Kinds 55 and 91 are included although they have getters of their own: ticked rows of kinds
    // 55, 57, 59 and 91 give the GUIDs of the first and the last.
    for (const QModelIndex &index : CheckedRows([](int kind) { return kind != 57 && kind != 59; }))
        guids.append(GUIDOf(index));
    return guids;
}

QModelIndexList CCheckedDeviceModel::GetCheckedIndexesOfKind55() const
{
    return CheckedRows([](int kind) { return kind == 55; });
}

QModelIndexList CCheckedDeviceModel::GetCheckedIndexesOfKind59() const
{
    return CheckedRows([](int kind) { return kind == 59; });
}

QModelIndexList CCheckedDeviceModel::GetCheckedIndexesOfKind91() const
{
    return CheckedRows([](int kind) { return kind == 91; });
}

QModelIndexList CCheckedDeviceModel::GetCheckedIndexesOfOtherKinds() const
{
    // The complement of the three getters above, so a ticked row lands in exactly one of the four
    // lists. Kind 57 is reported here, unlike in GetCheckedDeviceGUIDs.
    return CheckedRows([](int kind) { return kind != 55 && kind != 59 && kind != 91; });
}

CCheckedMatrixModel::CCheckedMatrixModel(QObject *pParent) : CCheckableModel<Widgetry::CCombination_Model>(pParent)
{
}

CCheckedMatrixModel::~CCheckedMatrixModel() = default;

QStringList CCheckedMatrixModel::GetCheckedDeviceGUIDs() const
{
    QStringList guids;
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        if (IsChecked(index) && KindOf(index) == 40)
            guids.append(GUIDOf(index));
    }
    return guids;
}

CCheckedACSDeviceModel::CCheckedACSDeviceModel(QObject *pParent)
    : CCheckableModel<Widgetry::CCombination_Model>(pParent)
{
    talvix::IAbstractDeviceManager *pManager =
        Zezoz::CSingleton<talvix::CInterfaceSet>::Instance()->GetDeviceManager();
    // Must come before the loop, which gives a state only to rows that already exist.
    AddModel(new ViewBroker::CIDeviceManagerModel(pManager, this));
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        // Storing a state explicitly makes data() answer from the store instead of falling back to
        // the base model's own check state.
        setData(index, Qt::Unchecked, Qt::CheckStateRole);
        for (int child = 0; child < rowCount(index); ++child)
            setData(this->index(child, 0, index), Qt::Unchecked, Qt::CheckStateRole);
    }
}

CCheckedACSDeviceModel::~CCheckedACSDeviceModel() = default;

QStringList CCheckedACSDeviceModel::GetCheckedTexts() const
{
    // Which role holds the text to report for a child of each kind; a ticked child of a kind not
    // listed adds nothing.
    static const struct
    {
        int kind;
        int role;
    } kTextRoles[] = {{33, ROLE_TEXT_OF_KIND_33},
                      {71, ROLE_TEXT_OF_KIND_71},
                      {82, ROLE_TEXT_OF_KIND_82},
                      {84, ROLE_TEXT_OF_KIND_84}};
    QStringList texts;
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex index = this->index(row, 0);
        const int children = rowCount(index);
        // A row's own tick counts only when it has no children. A ticked row with two children,
        // one of them ticked, yields that one child's text and no GUID.
        if (children == 0) {
            if (IsChecked(index))
                texts.append(GUIDOf(index));
            continue;
        }
        for (int child = 0; child < children; ++child) {
            const QModelIndex point = this->index(child, 0, index);
            if (!IsChecked(point))
                continue;
            for (const auto &entry : kTextRoles)
                if (KindOf(point) == entry.kind)
                    texts.append(point.data(entry.role).toString());
        }
    }
    return texts;
}
