#pragma once
// The program's main window: a frameless window with a 40-pixel title strip
// (program icon and name, the three tabs, the download indicator, the
// cloud-account, menu, status, password and lock buttons, the window
// buttons) above a page stack: the live-view page of "MainViewPlugin" (its
// view "PrimaryLiveView"), the main view of "PlaybackPlugin" and, on
// demand, the device wizard (the title buttons hidden meanwhile). It owns
// the menu button's popup ("Auxiliary Screen"), the window-size menu, the
// password menu with the automatic-login switch, a connection of its own to
// "System" (through the client password store) and a timer that saves the
// window layout every 300 s. Its close button runs the quit flow:
// confirmation, layout save, release of the two main pages, closing of the
// auxiliary windows, and the application's quit. The plug-ins' widgets in
// the page stack stay theirs: the window hands back those still in it when
// it goes. GUI thread only.
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ClientPasswordStore.h"
#include "CommonTypes.h"
#include "MenuSeam.h"
#include "ScreenGeometry.h"
#include "TALVIXString.h"
#include "ui_MainWindow.h"
#include "widgetry/WidgetSizeFactory.h"

class QTimer;
class CSystemOptionWidget;

namespace talvix {
class CSystemConfig;
}

namespace Widgetry {
class CAction;
}

namespace DeviceWizzard {
class CDeviceWizzard;
}

namespace Talvix {

class CDeviceAndSystemMgr;
class CLogWidget;
class CNLAccountLogin;
class CResolutionMenu;
class CFileMenu;
class CSystemMenu;
class CViewMenu;
class CToolMenu;
class CHelpMenu;

class CMainWindow : public QWidget,
                    public Widgetry::CWidgetSizeFactory,
                    public CTALVIXString,
                    public IScreenFitted
{
    Q_OBJECT

public:
    static constexpr int kStateSaveIntervalMs = 300000;

    explicit CMainWindow(QWidget *pParent = nullptr);
    ~CMainWindow() override;

    // Once, after show: the main window's geometry and page and the saved
    // auxiliary windows from the layout file, then the live-view plug-in is
    // told, the first-login tip offered and the size button renewed.
    void RestoreWindows();
    void RestoreMainView();
    // 0 live view, 1 playback, 2 and 3 the management page (device, system);
    // any other value the live view.
    void ShowRestoredPage(int nWidgetShow);
    // Hands the window's state to the layout keeper.
    void CollectRestoreState();
    // The quit once confirmed: the state timer stops, the layout is saved,
    // each main page still there is released, the auxiliary windows close
    // and so does this window, which posts the application's quit.
    void QuitConfirmed();

    // The main menu and its Help menu.
    CMenuBase *GetMainMenu() const { return m_pMainMenu; }
    CHelpMenu *GetHelpMenu() const { return m_pHelpMenu; }

    // The view names of the pages, in stack order.
    QStringList GetPageViewNames() const { return m_pageNames; }

    void ShowNormalSize(int nWidth, int nHeight);
    // A clock in the title strip (nothing in the program asks for it).
    void CreateTimeFrame();
    void SetTitleFramesVisible(bool bVisible);
    // The three tabs as wide as their texts need (at least 105 pixels), the
    // tab strip wide enough to hold them. On a screen narrower than the
    // strip (the operator chose to start on one smaller than 1024x768) the
    // strip folds until every control of it fits: first the program's logo
    // and name go and its frames shrink to what they hold, then the tabs
    // show their pictures only, their names in their tool tips.
    void AdjustTabWidths();
    // How far the strip is folded now: 0 not at all, 1 or 2 as above.
    int GetTitleFoldForTest() const { return m_nTitleFold; }
    void ShowFirstLoginTipIfNeeded();
    // IsFirstLogin of the client password's row.
    bool IsFirstLogin();
    // The settings' stored automatic login; false without settings.
    bool IsAutoLoginEnabled();
    // Sets and saves the settings' automatic login; answers whether the
    // stored value reads back as asked (false without settings).
    bool ApplyAutoLogin(bool bEnable);
    // The options widget's automatic login and display scale (nothing saved);
    // nothing without the management page.
    void SetOptionsAutoLogin(bool bEnable);
    void SetOptionsDisplayScale(int nIndex);
    // The management page and its options; null without "DevicePlugin".
    CDeviceAndSystemMgr *GetManagementPage() const { return m_pDevAndSysMgr; }
    CSystemOptionWidget *GetOptionsWidget() const { return m_pSystemOptionWidget; }
    void HideTitleButtons();
    void ShowTitleButtons();
    // Moves the wizard, once made, to (200, 200).
    void MoveWizzard();

    // Test aid: the layout-save period from now on (0: the shipped 300 s).
    static void SetStateSaveIntervalForTest(int nIntervalMs);

signals:
    void SignalCloseNotifyApp();
    void SignalClearPasswordLine(bool bFoucs);
    void SignalChannelNameChanged(const std::string &strGUID, const QString &strName);

private slots:
    void OnMinimumWindow();
    void OnMaxNormalSwitch();
    void OnAppCloseBtn();
    void OnShowPreViewBtn();
    void OnShowPlayBackBtn();
    void OnShowDeviceMgrBtn();
    void OnLockBtnClicked();
    void OnModifyPasswordBtnClicked();
    void OnShowAuxiliaryScreen();
    void OnSetPlayScale(int iCurrentIndex);
    void StartStorageCurrentStateTimer();
    void OnModifyCamera(talvix::ID idCamera);
    void OnDownloadingChanged(bool bDownloading);
    void OnCancelAutoLogin();
    void OnStartAutoLogin();
    void OnPasswordBtnClicked();

    // The device wizard: a page of the stack, made on the first request.
    void OnOpenDeviceWizzard();
    void OnDeviceWizzardClose();
    void OnShowDevSystemTip();

public slots:
    void UpdateIconSizeBtn();
    void OnUpdateView();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateMenus();
    void CreatePages();
    void AddPage(QWidget *pWidget, const QString &strViewName);
    // Page 2 around the first manager plug-in "DevicePlugin".
    void CreateManagementPage();
    void SetTabStyle(int nIndex);
    void ShowTab(int nIndex);
    // For that screen area: the pages scroll where it is smaller than the
    // pages are made for, and the title strip folds to its width. Decided
    // again whenever the window's screen changes or it goes to another.
    void FitToScreen(const QRect &screen) override;
    // Within that screen area: fitted to it, no larger than it, and moved
    // onto it.
    void KeepOnScreen(const QRect &screen);
    // Once for a screen smaller than 1024x768: the page stack in a scrolled
    // area, so that no page makes the window larger than the screen.
    void LetPagesScroll();
    // The title strip for a window that may be as wide as that.
    void FitTitleStrip(int nRoom);
    void LayTitleStrip(int nFold);
    // The width the strip needs folded so far, the window's margins with it.
    int TitleStripWidth(int nFold) const;
    // The widget of the "MainViewPlugin" view of that name, when it has one
    // and is enabled; else null.
    QWidget *GetLiveViewWidget(const QString &strFrameID);
    void ShowFirstLoginTip();
    void SaveLayout();
    void SetAutoLogin(bool bEnable);
    static talvix::CSystemConfig *Settings();

    Ui::CMainWindow ui;
    CClientPasswordStore m_store; // the window's own connection to "System"
    CMenuBase *m_pPasswordMenu = nullptr;
    CSystemOptionWidget *m_pSystemOptionWidget = nullptr;
    CDeviceAndSystemMgr *m_pDevAndSysMgr = nullptr;
    CLogWidget *m_pLogWidget = nullptr;
    CMenuBase *m_pMainMenu = nullptr;
    CFileMenu *m_pFileMenu = nullptr;
    CSystemMenu *m_pSystemMenu = nullptr;
    std::unique_ptr<CViewMenu> m_pViewMenu;
    CToolMenu *m_pToolMenu = nullptr;
    CHelpMenu *m_pHelpMenu = nullptr;
    Widgetry::CAction *m_pAuxiliaryScreenAction = nullptr;
    CResolutionMenu *m_pResolutionMenu = nullptr;
    bool m_bRestoreFullScreen = false;
    int m_nRestoreScreen = 0;
    bool m_bFirstWizzardExit = true;
    bool m_bMaximized = false;
    int m_nTitleRoom = 0; // the width the window may take on its screen; 0: any
    int m_nTitleFold = 0;
    bool m_bTitleFramesVisible = true; // not hidden by the lock
    CNLAccountLogin *m_pNLAccountLogin = nullptr; // the cloud button's login; a child of the window
    QTimer *m_pStateTimer = nullptr;
    DeviceWizzard::CDeviceWizzard *m_pDeviceWizzard = nullptr;
    int m_nIndexBeforeWizzard = 0;
    std::vector<QPointer<QWidget>> m_pageWidgets; // the plug-ins' widgets in the stack
    QStringList m_pageNames;
    QPointer<QWidget> m_pGuideTip;
};

} // namespace Talvix
