// The live view plug-in's main view made and shown on an 800x600 page until
// its tiles are settled, then released: with 256 cameras (64 devices of four)
// as a ratio to 12 cameras (what such a page shows), in the same run. The
// view makes the tiles of the rows in sight only, so the two should cost
// about the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QFrame>
#include <QPluginLoader>
#include <QScrollArea>
#include <QWidget>

#include "FakeGroupManager.h"
#include "PluginInterface.h"
#include "PluginViewProvider.h"
#include "RatioReporter.h"

namespace {

talvix::IClientAppPluginAPI *g_plugin = nullptr;
talvix::fakes::FakeGroupManager g_groups;

// Settled: the tiles of the rows in sight and of the row after are made
// (a made tile lies wholly below the view), or every camera has its tile.
bool Settled(QWidget *page, int cameras)
{
    const QList<QFrame *> tiles = page->findChildren<QFrame *>(QStringLiteral("CameraTile"));
    auto *scroll = page->findChild<QScrollArea *>();
    if (tiles.size() == cameras)
        return true;
    for (QFrame *tile : tiles)
        if (scroll != nullptr && tile->mapTo(scroll->viewport(), QPoint(0, 0)).y() >= scroll->viewport()->height())
            return true;
    return false;
}

void ShowLiveView(benchmark::State &state)
{
    const int cameras = static_cast<int>(state.range(0));
    g_groups.cameraNames.clear();
    for (int i = 1; i <= cameras; ++i)
        g_groups.cameraNames.push_back("Camera " + std::to_string(i));
    int shown = 0;
    for (auto _ : state) {
        if (!g_plugin->Init()) {
            state.SkipWithError("the plug-in did not start");
            return;
        }
        QWidget *page = g_plugin->GetViewProvider()->GetMainView()->GetWidget();
        page->resize(800, 600);
        page->show();
        while (!Settled(page, cameras))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        shown = page->findChildren<QFrame *>(QStringLiteral("CameraTile")).size();
        g_plugin->Uninit();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tiles"] = shown;
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QPluginLoader loader(QStringLiteral(TALVIX_PROGRAM_DIR "plugins/libMainViewPlugin.so"));
    g_plugin = qobject_cast<talvix::IClientAppPluginAPI *>(loader.instance());
    if (g_plugin == nullptr) {
        std::fprintf(stderr, "the live view plug-in did not load: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    g_plugin->SetGroupManager(&g_groups);
    benchmark::RegisterBenchmark("live_view_screenful", ShowLiveView)->Arg(12)->UseRealTime()->MinTime(0.2);
    benchmark::RegisterBenchmark("live_view_site", ShowLiveView)->Arg(256)->UseRealTime()->MinTime(0.2);
    RepeatedRunArgs args(argc, argv, 10);
    benchmark::Initialize(args.Count(), args.Args());
    if (benchmark::ReportUnrecognizedArguments(*args.Count(), args.Args()))
        return 1;
    RatioReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double screenful = reporter.Rate("live_view_screenful", "real_time");
    const double site = reporter.Rate("live_view_site", "real_time");
    if (screenful > 0 && site > 0)
        std::printf("\nShown per second, 12 cameras / 256 cameras (same run, medians of interleaved repetitions): "
                    "%.1f / %.1f = %.2f (goal: at most %.1f)\n",
                    screenful, site, screenful / site, 1.5);
    benchmark::Shutdown();
    return 0;
}
