#pragma once
// The base of the wizard's pages. A page works on the wizard's shared form
// and is never shown itself; the wizard resets it when it goes home.
#include <QString>
#include <QWidget>

class Ui_DeviceWizzardClass;

namespace DeviceWizzard {

class CDeviceWizzard;

class CBaseDeviceWizzard : public QWidget
{
    Q_OBJECT

public:
    CBaseDeviceWizzard(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard);

    // Back to the first step, nothing shown of earlier input.
    virtual void ResetPage() = 0;
    // Re-spaces the page's step indicator; nothing without one.
    virtual void UpdateStepLayout() = 0;
    virtual void SetFontFamily(QString strFamily) = 0;
    // InitUi, then InitConnect.
    virtual void Init() = 0;
    // The page's widgets of the form in their starting state.
    virtual void InitUi() = 0;
    virtual void InitConnect() = 0;

signals:
    // The page's work is done: the wizard asks whether to leave.
    void SignalWizzardFinshed();

protected:
    Ui_DeviceWizzardClass *m_pUi;
    CDeviceWizzard *m_pWizzard;
};

} // namespace DeviceWizzard
