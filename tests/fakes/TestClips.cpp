#include "TestClips.h"

#include <clocale>
#include <cstdlib>
#include <vector>

#include <mpv/client.h>

namespace TestClips {

namespace {

bool Set(mpv_handle *handle, const char *name, const std::string &value)
{
    return mpv_set_option_string(handle, name, value.c_str()) >= 0;
}

} // namespace

bool MakeClip(const std::string &path, const ClipSpec &spec)
{
    // libmpv refuses to start under a locale that writes numbers otherwise.
    std::setlocale(LC_NUMERIC, "C");
    const std::string seconds = std::to_string(spec.seconds);
    std::vector<std::string> sources;
    if (spec.video)
        sources.push_back("smptebars=size=" + std::to_string(spec.width) + "x" +
                          std::to_string(spec.height) + ":rate=25:duration=" + seconds);
    if (spec.sound)
        sources.push_back("sine=frequency=440:duration=" + seconds);
    if (sources.empty())
        return false;
    std::string graph;
    for (size_t i = 0; i < sources.size(); ++i)
        graph += (i ? ";" : "") + sources[i] + "[out" + std::to_string(i) + "]";

    mpv_handle *handle = mpv_create();
    if (!handle)
        return false;
    // Its own scripts off: they would set up fonts for an on-screen display.
    bool ok = Set(handle, "config", "no") && Set(handle, "terminal", "no") &&
              Set(handle, "load-scripts", "no") && Set(handle, "osc", "no") &&
              Set(handle, "ytdl", "no") && Set(handle, "load-stats-overlay", "no") &&
              Set(handle, "load-osd-console", "no") && Set(handle, "load-auto-profiles", "no") &&
              Set(handle, "o", path) && Set(handle, "of", "mp4") &&
              Set(handle, "ovc", "libx264") && Set(handle, "oac", "aac") &&
              // B pictures, so that skipping them can be seen.
              Set(handle, "ovcopts", "preset=ultrafast,bf=2,g=25") &&
              (spec.creationTime.empty() ||
               Set(handle, "oset-metadata", "creation_time=" + spec.creationTime)) &&
              mpv_initialize(handle) >= 0;
    const std::string source = "av://lavfi:" + graph;
    const char *command[] = {"loadfile", source.c_str(), nullptr};
    ok = ok && mpv_command(handle, command) >= 0;
    bool ended = false;
    while (ok && !ended) {
        const mpv_event *event = mpv_wait_event(handle, 30);
        if (event->event_id == MPV_EVENT_NONE) {
            ok = false; // took far too long
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            ok = end->reason == MPV_END_FILE_REASON_EOF;
            ended = true;
        }
    }
    mpv_terminate_destroy(handle); // writes the file's index
    return ok;
}

QColor BarColour(int bar)
{
    static const QColor bars[] = {
        QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
        QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191),
    };
    return bars[bar];
}

bool ShowsBar(QRgb pixel, int bar)
{
    const QColor want = BarColour(bar);
    constexpr int kTolerance = 48;
    return std::abs(qRed(pixel) - want.red()) <= kTolerance &&
           std::abs(qGreen(pixel) - want.green()) <= kTolerance &&
           std::abs(qBlue(pixel) - want.blue()) <= kTolerance;
}

} // namespace TestClips
