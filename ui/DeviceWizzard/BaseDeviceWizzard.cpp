#include "BaseDeviceWizzard.h"

namespace DeviceWizzard {

CBaseDeviceWizzard::CBaseDeviceWizzard(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard)
    : QWidget(nullptr), m_pUi(pUi), m_pWizzard(pWizzard)
{
}

} // namespace DeviceWizzard
