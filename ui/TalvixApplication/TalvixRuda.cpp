#include "TalvixRuda.h"

#include <memory>

#include <QTimer>

#include "MainWindowStandIn.h"
#include "QuitSignals.h"
#include "RunAid.h"
#include "TalvixApplication.h"
#include "viewbroker/ClientConfigManager.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/DumpUtil.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Talvix {

int TalvixRudaMain(int argc, char **argv)
{
    Zezoz::DumpUtil::RunCrashHandler();
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->InitLog(Zezoz::FileUtil::GetCurExeDirUtf8() +
                                                         Zezoz::CLog::kConfigFileName);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    return RunApplication(argc, argv, true);
}

int RunApplication(int &argc, char **argv, bool bUninitLog)
{
    auto app = std::make_unique<CTalvixApplication>(QString::fromLatin1(CTalvixApplication::kApplicationId),
                                                    argc, argv);
    CQuitSignals quitSignals;
    if (!app->Init()) {
        app->UnInit();
        QCoreApplication::exit(0);
        app.reset();
        return -1;
    }
    Zezoz::DumpUtil::SetDumpParam(
        Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->IsMiniDumpWithHeap());

    auto window = std::make_unique<CMainWindowStandIn>();
    window->show();
    CMainWindowStandIn *shown = window.get();
    CRunAid::QuitAfterFirstPaint(shown, [shown] { return shown->Text(); });

    QTimer::singleShot(0, &quitSignals, [&quitSignals] { quitSignals.OnEventLoopStarted(); });
    app->exec();
    if (bUninitLog)
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->UninitLog();
    window.reset();
    app.reset();
    return 0;
}

} // namespace Talvix
