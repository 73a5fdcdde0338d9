#pragma once
// The editors of the cloud page's domain table: mode 0 a port (1 to 65535),
// mode 1 a domain name (a-z, 0-9 and '-', at most 32 characters).
#include <QLineEdit>

namespace DeviceWizzard {

class CDeviceWizzardNorvlStep3LineEdit : public QLineEdit
{
public:
    enum { kPortMode = 0, kDomainMode = 1 };

    CDeviceWizzardNorvlStep3LineEdit(int nMode, QWidget *pParent = nullptr);
    void SetEditMode(int nMode);

private:
    int m_nMinPort = 2000;
    int m_nMaxPort = 65535;
    int m_nMinDomainLength = 6;
    int m_nMaxDomainLength = 32;
};

} // namespace DeviceWizzard
