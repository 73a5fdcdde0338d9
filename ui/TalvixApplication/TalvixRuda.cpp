#include "TalvixRuda.h"

#include <cstdio>
#include <memory>

#include <QTimer>

#include "ClientRestoreManager.h"
#include "MainWindow.h"
#include "QuitSignals.h"
#include "RunAid.h"
#include "StartUpLog.h"
#include "TalvixApplication.h"
#include "ViewStoregeManager.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/DumpUtil.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

std::function<void(CMainWindow *)> &ShownHook()
{
    static std::function<void(CMainWindow *)> hook;
    return hook;
}

// What the run aid records of the main window: its title, the views of its
// pages and the auxiliary windows' frame IDs.
QString RunAidText(const CMainWindow *window)
{
    const QStringList pages = window->GetPageViewNames();
    const QStringList windows = CClientRestoreManager::Instance()->GetWindowFrameIDs();
    const QString none = QStringLiteral("none");
    return QStringList{window->windowTitle(),
                       QStringLiteral("Pages: ") + (pages.isEmpty() ? none : pages.join(QStringLiteral(", "))),
                       QStringLiteral("Auxiliary windows: ") +
                           (windows.isEmpty() ? none : windows.join(QStringLiteral(", ")))}
        .join(QLatin1Char('\n'));
}

} // namespace

void SetMainWindowShownHookForTest(const std::function<void(CMainWindow *)> &hook)
{
    ShownHook() = hook;
}

int TalvixRudaMain(int argc, char **argv)
{
    Zezoz::DumpUtil::RunCrashHandler();
    // A log that cannot be set up is told at once on the standard error
    // (the start's first box tells it too), and the program runs on.
    Zezoz::CLog *log = Zezoz::CSingleton<Zezoz::CLog>::Instance();
    if (!log->InitLog(Zezoz::FileUtil::GetCurExeDirUtf8() + Zezoz::CLog::kConfigFileName))
        std::fprintf(stderr, "TalvixRuda: %s. Its lines go to the standard output.\n", log->GetInitError().c_str());
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    return RunApplication(argc, argv, true);
}

int RunApplication(int &argc, char **argv, bool bUninitLog)
{
    auto app = std::make_unique<CTalvixApplication>(QString::fromLatin1(CTalvixApplication::kApplicationId),
                                                    argc, argv);
    CQuitSignals quitSignals;
    // The start-up's message boxes wait for the operator like its windows.
    Widgetry::CWarningDlg::SetWaitingHook([](QDialog *box, const Widgetry::CWarningDlg::Message &message) {
        CRunAid::CloseAfterFirstPaint(
            box, [message] { return message.strTitle + QLatin1Char('\n') + message.strText; },
            [box] { box->reject(); });
    });
    struct SWaitingHookReset
    {
        ~SWaitingHookReset() { Widgetry::CWarningDlg::SetWaitingHook(Widgetry::CWarningDlg::WaitingHook()); }
    } waitingHookReset;
    if (!app->Init()) {
        app->UnInit();
        QCoreApplication::exit(0);
        app.reset();
        return -1;
    }
    Zezoz::DumpUtil::SetDumpParam(
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->IsMiniDumpWithHeap());

    auto window = std::make_unique<CMainWindow>();
    window->show();
    window->RestoreWindows();
    // What the views start on their own (the daily clock synchronisation
    // among it) once the main window is up.
    CViewStoregeManager::Instance()->RunStartupActionAll();
    CMainWindow *shown = window.get();
    // The run aid quits as a confirmed quit does, without asking.
    CRunAid::CloseAfterFirstPaint(shown, [shown] { return RunAidText(shown); }, [shown] { shown->QuitConfirmed(); });
    if (ShownHook())
        ShownHook()(shown);

    QTimer::singleShot(0, &quitSignals, [&quitSignals] {
        // The start's last step: the main window and the windows it restored
        // are up, what the start queued has run, and the program waits for
        // the operator.
        StartUpInfo("ShowMainWindow Success.",
                    ZEZOZ_LOCATION("ui/TalvixApplication/TalvixRuda", "int Talvix::RunApplication(int &,char **,bool)"));
        quitSignals.OnEventLoopStarted();
    });
    app->exec();
    if (bUninitLog)
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->UninitLog();
    window.reset();
    app.reset();
    return 0;
}

} // namespace Talvix
