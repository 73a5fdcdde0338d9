/*
 * Fills two combination models with the plug-ins' devices and writes row actions into their
 * top-level rows. Both constructors keep the same order: add the device model if asked, give the
 * rows already present their actions, then connect rowsInserted so that later rows get theirs
 * through the slot. The shared work sits in free functions that take the model as an argument; the
 * classes differ in which kinds go without refresh and in whether actions are optional. Lookups by
 * GUID go through the first device-manager model found.
 */
#include "DeviceCombinationModel.h"

#include <algorithm>
#include <initializer_list>

#include <QPixmap>
#include <QSignalBlocker>

#include "PluginManager.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"
#include "zezoz/Singleton.h"

namespace {

// Row kinds that get no refresh action at construction.
constexpr int kKindWithoutRefresh = 55;
constexpr int kKindWithoutRefreshOfDevices = 91;

ViewBroker::CIDeviceManagerModel *FirstDeviceManagerModel(const Widgetry::CCombination_Model &model)
{
    // qobject_cast yields null for a model of another type, so such models are passed over and the
    // first match in GetModels order wins.
    for (QAbstractItemModel *pModel : model.GetModels())
        if (auto *pDevices = qobject_cast<ViewBroker::CIDeviceManagerModel *>(pModel))
            return pDevices;
    return nullptr;
}

ViewBroker::CIDeviceModel *FindDeviceModel(const Widgetry::CCombination_Model &model,
                                           const talvix::StrGUID &strDeviceGUID)
{
    ViewBroker::CIDeviceManagerModel *pDevices = FirstDeviceManagerModel(model);
    return pDevices != nullptr ? pDevices->FindDeviceModelByDeviceGUID(strDeviceGUID) : nullptr;
}

// The plug-ins' device manager, listed when the caller asks for it.
void AddDevices(Widgetry::CCombination_Model &model, bool bWithDevices)
{
    if (!bWithDevices)
        return;
    talvix::IAbstractDeviceManager *pManager =
        Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetDeviceManager();
    // Without a device manager the constructor adds no device model, and the lookups above answer
    // null until one is added.
    if (pManager != nullptr)
        model.AddModel(new ViewBroker::CIDeviceManagerModel(pManager, &model));
}

void SetImportAction(QAbstractItemModel &model, const QModelIndex &row, const QString &strText)
{
    model.setData(row, QPixmap(QStringLiteral(":/Talvix/Icon/Images/Public/Icon/AddGroup.png")),
                  ROLE_IMPORT_ACTION_ICON);
    model.setData(row, strText, ROLE_IMPORT_ACTION_TEXT);
}

void SetRefreshAction(QAbstractItemModel &model, const QModelIndex &row, const QString &strText)
{
    model.setData(row, QPixmap(QStringLiteral(":/Talvix/Icon/Images/Public/Icon/Fresh.png")),
                  ROLE_REFRESH_ACTION_ICON);
    model.setData(row, strText, ROLE_REFRESH_ACTION_TEXT);
}

// Every top-level row gets the import action; the refresh action only rows
// whose kind is not one of those left out.
void SetActionsAtConstruction(QAbstractItemModel &model, std::initializer_list<int> withoutRefresh,
                              const QString &strRefresh, const QString &strImport)
{
    // Only rows present at this moment are visited, hence the call after AddDevices.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        SetImportAction(model, index, strImport);
        // A row without a kind reads as 0, which is in neither class's list, so it gets the
        // refresh action. A row of kind 91 gets it in CEncodeDeviceCombinationModel, which leaves
        // out 55 alone, but not in CDeviceCombinationModel.
        const int kind = index.data(ViewBroker::ROLE_NODE_TYPE).toInt();
        if (std::find(withoutRefresh.begin(), withoutRefresh.end(), kind) == withoutRefresh.end())
            SetRefreshAction(model, index, strRefresh);
    }
}

// Inserted top-level rows get both actions; the writes are not announced.
void SetActionsOfInserted(QAbstractItemModel &model, const QModelIndex &parent, int first, int last,
                          const QString &strRefresh, const QString &strImport)
{
    // A valid parent means child rows were inserted; these are left as they are.
    if (parent.isValid())
        return;
    // Silences every signal of the model until the function returns, so setData here raises no
    // dataChanged from it.
    const QSignalBlocker blocker(&model);
    // Both ends belong to the range: first 2 and last 4 cover rows 2, 3 and 4.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model.index(row, 0);
        SetRefreshAction(model, index, strRefresh);
        SetImportAction(model, index, strImport);
    }
}

} // namespace

CEncodeDeviceCombinationModel::CEncodeDeviceCombinationModel(uint8_t, uint8_t, uint8_t byOption2,
                                                             QObject *pParent)
    : CCombination_Model(pParent)
{
    AddDevices(*this, byOption2 != 0);
    SetActionsAtConstruction(*this, {kKindWithoutRefresh}, tr("Refresh"), tr("Import to Group"));
    // Connected last, so rows that come with AddDevices are handled once, by the kind rule, and
    // not also by the slot, which gives refresh to every kind.
    connect(this, &QAbstractItemModel::rowsInserted, this, &CEncodeDeviceCombinationModel::OnModelRowsInserted);
}

CEncodeDeviceCombinationModel::~CEncodeDeviceCombinationModel() = default;

ViewBroker::CIDeviceManagerModel *CEncodeDeviceCombinationModel::GetDeviceManagerModel() const
{
    return FirstDeviceManagerModel(*this);
}

ViewBroker::CIDeviceModel *
CEncodeDeviceCombinationModel::FindDeviceModelByDeviceGUID(const talvix::StrGUID &strDeviceGUID) const
{
    return FindDeviceModel(*this, strDeviceGUID);
}

void CEncodeDeviceCombinationModel::OnModelRowsInserted(const QModelIndex &parent, int first, int last)
{
    SetActionsOfInserted(*this, parent, first, last, tr("Refresh"), tr("Import to Group"));
}

CDeviceCombinationModel::CDeviceCombinationModel(bool bWithDevices, bool bRowAction, bool bOption,
                                                 QObject *pParent)
    : CCombination_Model(pParent), m_bRowAction(bRowAction), m_bOption(bOption)
{
    AddDevices(*this, bWithDevices);
    if (m_bRowAction)
        SetActionsAtConstruction(*this, {kKindWithoutRefresh, kKindWithoutRefreshOfDevices}, tr("Refresh"),
                                 tr("Import to Group"));
    connect(this, &QAbstractItemModel::rowsInserted, this, &CDeviceCombinationModel::OnModelRowsInserted);
}

CDeviceCombinationModel::~CDeviceCombinationModel() = default;

ViewBroker::CIDeviceManagerModel *CDeviceCombinationModel::GetDeviceManagerModel() const
{
    return FirstDeviceManagerModel(*this);
}

ViewBroker::CIDeviceModel *
CDeviceCombinationModel::FindDeviceModelByDeviceGUID(const talvix::StrGUID &strDeviceGUID) const
{
    return FindDeviceModel(*this, strDeviceGUID);
}

void CDeviceCombinationModel::OnModelRowsInserted(const QModelIndex &parent, int first, int last)
{
    // Has to follow the same flag as the constructor; otherwise a model made without row actions
    // would gain them with its first insertion.
    if (m_bRowAction)
        SetActionsOfInserted(*this, parent, first, last, tr("Refresh"), tr("Import to Group"));
}
