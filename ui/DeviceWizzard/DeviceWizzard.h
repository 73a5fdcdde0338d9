#pragma once
// The device wizard: the main window's page through which devices are
// added by address, from the LAN or through the cloud account. It shows a
// home page with one tile per mode, creates a mode's page object on the
// first click of its tile, switches the shared form to the mode, resets
// every page when it goes home, and asks before it is left. The pages work
// on the wizard's form; the wizard owns them. By keys: Tab reaches the tiles
// and Space or Return opens a mode; Escape in a mode asks as its ExitAdding
// does, and on the home page as Exit Wizzard does; the focus follows into
// the mode opened and back to its tile. GUI thread only.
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
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    void InitHomePage();
    void InitShadow();
    void KeepTopContentWhole();
    void InitExitTile();
    void InitConnect();
    void BackToHome();
    // After a switch of the form: where the wizard had the focus before
    // (bHadFocus) and it now lies on nothing shown in pShown, it goes to
    // pFirst, or else to the first stop of pShown as read.
    void KeepTheFocusIn(bool bHadFocus, QWidget *pShown, QWidget *pFirst = nullptr);
    bool HasTheFocus() const;
    static QString GetProductTitle();

    Ui_DeviceWizzardClass ui;
    CPicWithTextWidget *m_pOnlineDeviceTile = nullptr;
    CPicWithTextWidget *m_pIpTile = nullptr;
    CPicWithTextWidget *m_pNorvlinkTile = nullptr;
    CPicWithTextWidget *m_pExitTile = nullptr;
    // The tile of the mode shown last: the focus goes back to it.
    CPicWithTextWidget *m_pModeTile = nullptr;
    QList<CBaseDeviceWizzard *> m_listPages;
    int m_nIpIndex = 0;
    int m_nAutofindIndex = 0;
    int m_nNorvlinkIndex = 0;
    // The content's least size as the form gives it.
    QSize m_leastTopContent;
};

} // namespace DeviceWizzard
