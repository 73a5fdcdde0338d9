#pragma once
// Device lists for device pickers: combination models that can hold the UI
// data controller's device-manager model over the plug-ins' device manager,
// and give top-level rows their row actions (import to a group, refresh)
// under the roles below. GUI thread only.
#include <cstdint>

#include "CommonTypes.h"
#include "widgetry/Combination_Model.h"

namespace ViewBroker {
class CIDeviceManagerModel;
class CIDeviceModel;
} // namespace ViewBroker

// Roles of the device rows that the device pickers read or write, beside
// those of ViewBroker's ModelRoles.h.
enum DeviceModelRole {
    // A row's actions: a pixmap and a text for each.
    ROLE_REFRESH_ACTION_ICON = 436,
    ROLE_IMPORT_ACTION_ICON = 437,
    ROLE_REFRESH_ACTION_TEXT = 466,
    ROLE_IMPORT_ACTION_TEXT = 467,
    // The numeric id of a row's object.
    ROLE_OBJECT_ID = 706,
    // The texts of child rows of kind 33, 71, 82 and 84.
    ROLE_TEXT_OF_KIND_33 = 728,
    ROLE_TEXT_OF_KIND_71 = 818,
    ROLE_TEXT_OF_KIND_82 = 849,
    ROLE_TEXT_OF_KIND_84 = 853,
};

class CEncodeDeviceCombinationModel : public Widgetry::CCombination_Model
{
    Q_OBJECT

public:
    // With byOption2 set and a device manager loaded, the model lists its
    // devices; the first two option bytes are the caller's and not read here.
    CEncodeDeviceCombinationModel(uint8_t byOption0, uint8_t byOption1, uint8_t byOption2,
                                  QObject *pParent = nullptr);
    ~CEncodeDeviceCombinationModel() override;

    // The first device-manager model added; null when there is none.
    ViewBroker::CIDeviceManagerModel *GetDeviceManagerModel() const;
    // Through it; null without one or for a GUID it does not list.
    ViewBroker::CIDeviceModel *FindDeviceModelByDeviceGUID(const talvix::StrGUID &strDeviceGUID) const;

public slots:
    // Inserted top-level rows get both actions, whatever their kind.
    void OnModelRowsInserted(const QModelIndex &parent, int first, int last);
};

class CDeviceCombinationModel : public Widgetry::CCombination_Model
{
    Q_OBJECT

public:
    // bWithDevices: list the device manager's devices when one is loaded.
    // bRowAction: give the top-level rows their actions. bOption is kept.
    CDeviceCombinationModel(bool bWithDevices, bool bRowAction, bool bOption, QObject *pParent = nullptr);
    ~CDeviceCombinationModel() override;

    ViewBroker::CIDeviceManagerModel *GetDeviceManagerModel() const;
    ViewBroker::CIDeviceModel *FindDeviceModelByDeviceGUID(const talvix::StrGUID &strDeviceGUID) const;

public slots:
    // With the row-action flag set, inserted top-level rows get both
    // actions, whatever their kind.
    void OnModelRowsInserted(const QModelIndex &parent, int first, int last);

private:
    const bool m_bRowAction;
    const bool m_bOption;
};
