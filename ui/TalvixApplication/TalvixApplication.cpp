// The application object: construction, its slots, and the final releases.
#include "TalvixApplication.h"

#include <libxml/parser.h>

#include "InView.h"
#include "InitLogicalObject.h"
#include "LoginFrameSeam.h"
#include "ProgramFolderLock.h"
#include "ScreenGeometry.h"
#include "SettingsInterface.h"
#include "StartUpLog.h"
#include "StartUpObject.h"
#include "SystemManager.h"
#include "TalvixEventFilter.h"
#include "TimePrint.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/KeyRules.h"
#include "widgetry/SplashScreen.h"
#include "widgetry/TargetPath.h"
#include "widgetry/TextConvert.h"
#include "zezoz/FileUtil.h"

namespace Talvix {

#define kSource "ui/TalvixApplication/TalvixApplication"

constexpr const char *CTalvixApplication::kApplicationId;

CTalvixApplication::CTalvixApplication(const QString &id, int &argc, char **argv)
    : QtSingleApplication(id, argc, argv)
{
    setEffectEnabled(Qt::UI_AnimateMenu, false);
    // Closing every window does not end the program; only a quit does.
    setQuitOnLastWindowClosed(false);

    xmlInitParser();
    StartUpInfo("InitLibxml2 Success.",
                ZEZOZ_LOCATION(kSource, "Talvix::CTalvixApplication::CTalvixApplication(const QString &,int &,char **)"));
    InitLibraryPath();
    StartUpInfo("InitLibraryPath Success.",
                ZEZOZ_LOCATION(kSource, "Talvix::CTalvixApplication::CTalvixApplication(const QString &,int &,char **)"));
    LoadFont();
    StartUpInfo("LoadFont Success.",
                ZEZOZ_LOCATION(kSource, "Talvix::CTalvixApplication::CTalvixApplication(const QString &,int &,char **)"));

    // QEvent::MouseButtonDblClick, ContextMenu, Enter; then MouseMove,
    // UpdateRequest, MouseButtonPress, MouseButtonRelease.
    m_vecLockViewEvents = {4, 82, 10};
    m_vecViewportEvents = {4, 82, 10, 5, 77, 2, 3};

    // Sees the events of every object of the process.
    installEventFilter(this);
    m_pEventFilter = new CTalvixEventFilter;
    installNativeEventFilter(m_pEventFilter);
    connect(m_pEventFilter, &CTalvixEventFilter::SignalEventFilter, this, &CTalvixApplication::OnCurEvent);

    m_pScreenWatch = KeepWindowsOnChangingScreens();
    m_pFocusInView = FollowTheFocusIntoView();
    m_pKeyRules = Widgetry::KeepTheKeyRules();

    connect(this, &QGuiApplication::lastWindowClosed, this, &CTalvixApplication::OnLastWindowClosed);
    connect(this, &QCoreApplication::aboutToQuit, this, &CTalvixApplication::OnAboutToQuit);

    // Every later step takes the program folder as text. A path the text
    // cannot hold would be turned back into another folder, or none: the
    // folder's own path (its bytes, which the log was set up with) is kept
    // and no lock is tried, and the start ends at its first step saying why.
    m_strFolderPathEncoding = Widgetry::EncodingThatCannotRead(Zezoz::FileUtil::GetCurExeDirUtf8());
    if (!m_strFolderPathEncoding.isEmpty())
        return;
    Zezoz::FileUtil::InitCurExeDirUtf8(Widgetry::ConvertFromUnicode(Widgetry::GetTargetPath()));
    // Before any step reads or changes the folder; a start that the runtime
    // folder's lock refuses leaves the folder alone.
    if (!isRunning())
        m_pProgramFolderLock.reset(new CProgramFolderLock(Widgetry::GetTargetPath()));
}

bool CTalvixApplication::IsAnotherInstanceRunning() const
{
    return isRunning() ||
           (m_pProgramFolderLock && m_pProgramFolderLock->GetState() == CProgramFolderLock::State::kInUse);
}

bool CTalvixApplication::IsProgramFolderHeld() const
{
    return m_pProgramFolderLock && m_pProgramFolderLock->GetState() == CProgramFolderLock::State::kHeld;
}

CTalvixApplication::~CTalvixApplication()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::~CTalvixApplication", "", kStepThreshold);
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance()) {
        controller->UninitController();
        ViewBroker::CPublicClientController::DeleteInstance();
    }
    if (ViewBroker::CSystemStatusMonitor *monitor = ViewBroker::CSystemStatusMonitor::Instance()) {
        if (!ViewBroker::CDebuggingOptionMgrManager::IsDisableSystemStatusMonitor())
            monitor->EndWatch();
        ViewBroker::CSystemStatusMonitor::DeleteInstance();
    }
    delete m_pSystemManager;
    m_pSystemManager = nullptr;
    delete m_pLocalDataManager;
    m_pLocalDataManager = nullptr;
    delete m_pGroupManager;
    m_pGroupManager = nullptr;
    delete m_pEventFilter;
    m_pEventFilter = nullptr;

    UnititLogical();
    StartUpInfo("UnititLogical Success.",
                ZEZOZ_LOCATION(kSource, "Talvix::CTalvixApplication::~CTalvixApplication(void)"));
    xmlCleanupParser();
    StartUpInfo("UninitLibxml2 Success.",
                ZEZOZ_LOCATION(kSource, "Talvix::CTalvixApplication::~CTalvixApplication(void)"));
    CloseSplash();
    delete m_pFullScreenLockWidget;
    m_pLoginFrame.reset();
    // A child, but ended here: a server still running stops through its own
    // thread's event loop, which needs the application object alive.
    delete m_pInitUpgradeServerObject;
}

void CTalvixApplication::InitLibraryPath()
{
    addLibraryPath(QStringLiteral("%1%2plugins").arg(applicationDirPath(), QStringLiteral("/")));
}

void CTalvixApplication::OnLastWindowClosed() {}

void CTalvixApplication::OnAboutToQuit()
{
    UnInit();
}

void CTalvixApplication::OnUpdateLauauge()
{
    m_bLanguageUpdated = true;
}

bool CTalvixApplication::CreateStartUpObject()
{
    if (m_pStartUpObject.isNull())
        m_pStartUpObject = new CStartUpObject(this);
    m_pStartUpObject->GetWaitIndicator().SetWidget(m_pSplashScreen);
    return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig() != nullptr;
}

void CTalvixApplication::CreateInitLogicalObject()
{
    if (m_pInitLogicalObject.isNull())
        m_pInitLogicalObject = new CInitLogicalObject(this);
}

void CTalvixApplication::CloseSplash()
{
    comm_method::CTimePrint timer("Talvix::CTalvixApplication::CloseSplash", "", kStepThreshold);
    if (m_pSplashScreen) {
        m_pSplashScreen->hide();
        delete m_pSplashScreen;
    }
}

} // namespace Talvix
