#pragma once
// The five menus of the main menu: File (the local picture and clip
// browsers), System (import and export of the client configuration), View
// (the window-size entries; plug-in pages once rebuilt), Tools (broadcast,
// alarm outputs, batch time synchronisation, local player) and Help (device
// wizard, user manual, About, licence texts, language). Windows opened from
// them are held by guarded pointers and made again once gone. GUI thread only.
#include <QPointer>

#include "MenuSeam.h"

class QAction;
class QActionGroup;

class CBasePlayWnd;
class CBroadcastDlg;
class CAlarmIOControlDialog;

namespace Talvix {

class CResolutionMenu;

class CFileMenu : public CMenuBase
{
    Q_OBJECT

public:
    explicit CFileMenu(QWidget *pParent = nullptr);

public slots:
    void OnOpenSnapshotFile();
    void OnOpenVideoFile();
};

class CSystemMenu : public CMenuBase
{
    Q_OBJECT

public:
    explicit CSystemMenu(QWidget *pParent = nullptr);

signals:
    void SignalError(bool bError);

public slots:
    void OnImportConfigFile();
    void OnExportConfigFile();
};

class CViewMenu : public CMenuBase
{
    Q_OBJECT

public:
    // Shows the window-size menu's entries (the same actions) at the top.
    CViewMenu(CResolutionMenu *pResolutionMenu, QWidget *pParent = nullptr);

public slots:
    // The view named by the sender's "Talvix-FrameID" and "Talvix-PluginPID".
    void OnMenuShowPage();
    // A new auxiliary window of the sender's "Talvix-PluginPID".
    void OnShowAuxiliaryScreen();
    // Rebuilds the entries: window sizes, then the plug-ins' pages and their
    // screen entries from the view element registry.
    void OnControlPanelManagerChanged();

private:
    QPointer<CResolutionMenu> m_pResolutionMenu;
};

class CToolMenu : public CMenuBase
{
    Q_OBJECT

public:
    explicit CToolMenu(QWidget *pParent = nullptr);

signals:
    void SignalOpenPlayer();
    void SignalCloseApp();

public slots:
    void OnMenuShowPage();
    void OnBroadCast();
    void OnMenuIOControl();
    void OnMenuOpenPlayer();
    void OnMenuSyic();

private:
    QPointer<CAlarmIOControlDialog> m_pAlarmIODialog;
};

class CHelpMenu : public CMenuBase
{
    Q_OBJECT

public:
    explicit CHelpMenu(QWidget *pParent = nullptr);

    QActionGroup *GetLanguageGroup() const { return m_pLanguageGroup; }

signals:
    void SignalOpenDeviceWizzard();

public slots:
    void OnOpenGuide();
    void OnOpenVideoWallGuide() {}
    void OnOpenAlarmHostGuide() {}
    void OnOpenAccessControllerGuide() {}
    void OnOpenAddendanceGuide() {}
    void OnTimeOutOpenGuide();
    void OnOpenUserManual();
    void OnAbout();
    void OnLanguageTriggered(QAction *pAction);
    void OnSkinTriggered(QAction *pAction);
    void OnOpenSourceSoftwareLicenses();

private:
    void CreateLanguageMenu();
    void CheckCurrentLanguage();

    QActionGroup *m_pLanguageGroup = nullptr;
    QAction *m_pDeviceWizzardAction = nullptr;
    QPointer<QWidget> m_pGuideTip;
};

} // namespace Talvix
