#pragma once
// The device wizard: the main window's page through which devices are
// added by address, from the LAN or through the cloud account. It shows a
// home page with one tile per mode, creates a mode's page object on the
// first click of its tile, switches the shared form to the mode, resets
// every page when it goes home, and asks before it is left. The pages work
// on the wizard's form; the wizard owns them. GUI thread only.
#include <QList>
#include <QWidget>

#include "ui_DeviceWizzard.h"

namespace DeviceWizzard {

class CBaseDeviceWizzard;
class CPicWithTextWidget;

class CDeviceWizzard : public QWidget
{
    Q_OBJECT

public:
    explicit CDeviceWizzard(QWidget *pParent = nullptr);
    ~CDeviceWizzard() override;

    void GetWizzardSize(int &nWidth, int &nHeight) const;

    // Test aids: the form and the pages in creation order.
    Ui_DeviceWizzardClass *GetUiForTest() { return &ui; }
    QList<CBaseDeviceWizzard *> GetPagesForTest() const { return m_listPages; }

signals:
    // The user confirmed leaving; emitted just before the wizard hides.
    void SignalExitWizzard();
    // The user declined to leave.
    void SignalKeepActive();

private slots:
    void OnExit();
    void OnCloseWnd();
    void OnInitIp();
    void OnInitAutofind();
    void OnInitNorvlink();
    void OnOpenIp();
    void OnOpenAutofind();
    void OnOpenNorvlink();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void InitHomePage();
    void InitShadow();
    void KeepTopContentWhole();
    void InitExitTile();
    void InitConnect();
    void BackToHome();
    static QString GetProductTitle();

    Ui_DeviceWizzardClass ui;
    CPicWithTextWidget *m_pOnlineDeviceTile = nullptr;
    CPicWithTextWidget *m_pIpTile = nullptr;
    CPicWithTextWidget *m_pNorvlinkTile = nullptr;
    CPicWithTextWidget *m_pExitTile = nullptr;
    QList<CBaseDeviceWizzard *> m_listPages;
    int m_nIpIndex = 0;
    int m_nAutofindIndex = 0;
    int m_nNorvlinkIndex = 0;
    // The content's least size as the form gives it.
    QSize m_leastTopContent;
};

} // namespace DeviceWizzard
