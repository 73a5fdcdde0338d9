#pragma once
// The devices of the batch time synchronisation: one row per device with a
// check box, its address and its serial, over a device-manager model of the
// plug-ins' device manager. Check states are kept in role 360 of the
// device rows. GUI thread only.
#include "widgetry/Combination_Model.h"

class CDeviceListComboModel : public Widgetry::CCombination_Model
{
    Q_OBJECT

public:
    explicit CDeviceListComboModel(QObject *pParent = nullptr);
};
