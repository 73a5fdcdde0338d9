#pragma once
// The one application object of the process: a single-instance widget
// application that owns the start-up and shut-down steps, the splash screen,
// the login window of the start-up gate and the manager delegates it hands
// to the UI data controller. GUI thread only.
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "FullScreenLockWidget.h"
#include "InitUpgradeServerObject.h"
#include "GroupManagerInterface.h"
#include "LocalDataManagerInterface.h"
#include "SystemManagerInterface.h"
#include "TALVIXString.h"
#include "qtsingleapplication/QtSingleApplication.h"

namespace Zezoz {
class CLocationInfo;
}

namespace Widgetry {
class CSplashScreen;
}
class CStartUpObject;

namespace Talvix {

class CInitGuiObject;
class CInitLogicalObject;
class CProgramFolderLock;
class CTalvixEventFilter;
class ILoginFrame;

class CTalvixApplication : public SharedTools::QtSingleApplication, public CTALVIXString
{
    Q_OBJECT

public:
    // The single-instance id the program runs under.
    static constexpr const char *kApplicationId = "TalvixRuda Application";

    CTalvixApplication(const QString &id, int &argc, char **argv);
    // The final releases.
    ~CTalvixApplication() override;

    // The start-up steps: true when the main window may be built.
    bool Init();
    // The shut-down steps: from OnAboutToQuit, or after a failed Init.
    void UnInit();

    // Makes the start-up object, whose busy indicator shows the splash
    // screen; true when the settings object exists. Nothing calls it.
    bool CreateStartUpObject();

    // The GUI initialisation (the layout plug-in, the built-in views, the
    // view element records) and its undoing, through one CInitGuiObject
    // child of the application. Nothing calls them.
    void InitGui();
    void UninitGui();
    // Test aid: the object InitGui made; null before.
    CInitGuiObject *GetInitGuiObjectForTest() const;

    // Every event of the process passes here first (AppEventFilter.cpp):
    // the key and close rules, tool tips from texts, and while the software
    // is locked the input kept from full-screen views. True consumes it.
    // A window that has shown or been resized is then kept on its screen
    // (KeepWindowOnScreen), and so is every open window when its screen
    // changes or goes away; one moved to another screen decides again what
    // it decides from its screen.
    bool notify(QObject *pReceiver, QEvent *pEvent) override;
    // Installed on the application itself: shows and hides the lock bar over
    // a full-screen lockable view.
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    // Test aid: the lock bar the filters place, in place of the one the
    // start-up makes; the application deletes it.
    void SetFullScreenLockWidgetForTest(CFullScreenLockWidget *pWidget) { m_pFullScreenLockWidget = pWidget; }
    // Test aid: the upgrade server's starter; null unless the start-up made it.
    CInitUpgradeServerObject *GetInitUpgradeServerObjectForTest() const { return m_pInitUpgradeServerObject; }

public slots:
    void OnLastWindowClosed();
    void OnAboutToQuit();
    void OnUpdateLauauge();
    // The native filter's Windows messages; none arrive on X11.
    bool OnCurEvent(void *pMessage, long *pResult);

private:
    // Another instance has the runtime folder's lock or the program folder's.
    bool IsAnotherInstanceRunning() const;
    // This instance holds the program folder's own lock.
    bool IsProgramFolderHeld() const;
    bool LoadConfigFile();
    // The box and the Error line of a program folder whose path does not
    // read (m_strFolderPathEncoding), with the path as it reads.
    void TellUnreadableFolderPath();
    void CheckAndGenerateCustomWidgetLayoutConfig();
    // What this start tells, each text once however often a step meets it
    // (the configuration step runs again after a takeover): an Error line
    // now, and a notice shown with the database check's (InitDatabase).
    void LogAtStart(const QString &strText, const Zezoz::CLocationInfo &where);
    void ShowAtStart(const QString &strText);
    void InitGuiToolKit();
    bool IsScreenLargeEnough() const;
    bool InitDatabase();
    bool InitLogical();
    bool ShowLogin();
    bool IsClientPasswordEmpty();
    bool TryAutoLogin();
    void ShowSplash(const QString &strMessage);
    void SetProgress(int nLow, int nHigh);
    void InitBase();
    void UpdateConfigFile2DataBase();
    // False when the upgrade server should run and does not.
    bool InitUpgradeServer();
    void InitPlugin();
    // Tells the user of each manager plug-in that could not be started.
    void ReportFailedManagerPlugins();
    void InitRemoteConfig();
    void InitFullScreenLockWidget();
    void UninitRemoteConfig();
    void UninitWebServer();
    void UninitBase();
    void UninitPlugin();
    void UninitUpgradeServer();
    void UnititLogical();
    void CloseSplash();
    void CreateInitLogicalObject();
    void InitLibraryPath();

    // The look (AppLook.cpp).
    void LoadFont();
    void LoadSkin();
    void LoadStyle();
    void SetLanguageFont();

    // The event filters (AppEventFilter.cpp).
    bool NotifyOnGuiThread(QObject *pReceiver, QEvent *pEvent);
    bool Deliver(QObject *pReceiver, QEvent *pEvent);
    void ShowLockBar(int nScreen);

    // The encoding that cannot read the program folder's path as text
    // (Widgetry::EncodingThatCannotRead): empty where the path reads whole.
    // Else the start ends at its first step, and nothing takes the folder.
    QString m_strFolderPathEncoding;
    // Taken at construction unless another instance holds the runtime
    // folder's lock, or the folder's path does not read; held until the
    // application object goes.
    std::unique_ptr<CProgramFolderLock> m_pProgramFolderLock;
    // Fits the open windows again when a screen changes or goes; gone with
    // the application object, before Qt's own screens go.
    std::unique_ptr<QObject> m_pScreenWatch;
    // Scrolls what Tab brings the focus onto into view.
    std::unique_ptr<QObject> m_pFocusInView;
    // Tab leaves every list, Space clicks its current cell, Return presses a
    // page's focused button (widgetry/KeyRules.h).
    std::unique_ptr<QObject> m_pKeyRules;
    QPointer<CStartUpObject> m_pStartUpObject;
    // The lock bar; null until the start-up makes it. A top-level window,
    // deleted with the application.
    QPointer<CFullScreenLockWidget> m_pFullScreenLockWidget;
    CTalvixEventFilter *m_pEventFilter = nullptr;

    QPointer<Widgetry::CSplashScreen> m_pSplashScreen;
    QPointer<CInitLogicalObject> m_pInitLogicalObject;
    QPointer<CInitGuiObject> m_pInitGuiObject;
    // A child of the application, made by the start-up when the debugging
    // options use the upgrade server.
    QPointer<CInitUpgradeServerObject> m_pInitUpgradeServerObject;
    bool m_bPluginInited = false;
    talvix::ISystemManager *m_pSystemManager = nullptr;
    talvix::ILocalDataManager *m_pLocalDataManager = nullptr;
    talvix::IGroupManager *m_pGroupManager = nullptr;
    std::vector<int32_t> m_vecLockViewEvents;
    std::vector<int32_t> m_vecViewportEvents;
    std::unique_ptr<ILoginFrame> m_pLoginFrame;
    bool m_bNoClientPassword = false;
    // "System" could not be read: never taken as "no password".
    bool m_bClientPasswordUnreadable = false;
    bool m_bLanguageUpdated = false;
    int m_nLanguageType = 0;
    // This start's lines and notices told so far (LogAtStart, ShowAtStart).
    QStringList m_loggedAtStart;
    QStringList m_startNotices;
};

} // namespace Talvix
