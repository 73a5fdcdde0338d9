#include "avstage/RecordPicture.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>

#include "avstage/AvstageInternal.h"
#include "avstage/MpvLibrary.h"
#include "callrecorder/CallRecorder.h"

namespace Avstage {

namespace {

constexpr int kPicturesPerSecond = 25;
// Encoding a minute of one picture takes a few seconds; a core that does
// not finish by then is given up.
constexpr double kEncodeLimit = 120;

// Nothing from a user's own player set-up, no terminal, scripts, key
// bindings or on-screen display (the encoder takes the pictures and sound).
const char *const kOptions[][2] = {
    {"config", "no"},           {"terminal", "no"},           {"load-scripts", "no"},
    {"osc", "no"},              {"ytdl", "no"},               {"load-stats-overlay", "no"},
    {"load-osd-console", "no"}, {"load-auto-profiles", "no"}, {"input-default-bindings", "no"},
};

} // namespace

bool EncodeClip(const std::string &source, const EncoderOptions &options, const std::string &clipPath)
{
    UseCNumbers();
    mpv_handle *handle = Mpv() ? Mpv()->create() : nullptr;
    if (!handle)
        return false;
    bool ok = true;
    for (const auto &option : kOptions)
        ok = ok && Mpv()->set_option_string(handle, option[0], option[1]) >= 0;
    for (const auto &option : options)
        ok = ok && Mpv()->set_option_string(handle, option.first.c_str(), option.second.c_str()) >= 0;
    ok = ok && Mpv()->set_option_string(handle, "o", clipPath.c_str()) >= 0 && Mpv()->initialize(handle) >= 0;
    const char *command[] = {"loadfile", source.c_str(), nullptr};
    ok = ok && Mpv()->command(handle, command) >= 0;
    bool ended = false;
    while (ok && !ended) {
        const mpv_event *event = Mpv()->wait_event(handle, kEncodeLimit);
        if (event->event_id == MPV_EVENT_NONE) {
            ok = false;
        } else if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            ok = end->reason == MPV_END_FILE_REASON_EOF;
            ended = true;
        }
    }
    Mpv()->terminate_destroy(handle); // writes the file's index
    return ok;
}

bool RecordPictureClip(const std::string &picturePath, const std::string &clipPath, int seconds)
{
    CallRecorder::Record(kComponent, "RecordPictureClip",
                         CallRecorder::Quote(clipPath) + ", " + std::to_string(seconds));
    const QString picture = QString::fromStdString(picturePath);
    if (seconds < 1 || seconds > 60 || clipPath.empty() || QImageReader(picture).size().isEmpty())
        return false;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString list = scratch.filePath(QStringLiteral("pictures.txt"));
    {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        QTextStream out(&file);
        for (int i = 0; i < seconds * kPicturesPerSecond; ++i)
            out << picture << '\n';
    }
    // Written beside the target and renamed over it, so that a failed
    // recording never leaves half a clip under the clip's name. The
    // multi-file source shows the list's pictures one a frame.
    const std::string partial = clipPath + ".part";
    const EncoderOptions options = {{"audio", "no"},
                                    {"mf-fps", std::to_string(kPicturesPerSecond)},
                                    {"of", "mp4"},
                                    {"ovc", "libx264"},
                                    {"ovcopts", "preset=ultrafast"}};
    if (!EncodeClip("mf://@" + list.toStdString(), options, partial) ||
        !QFile::exists(QString::fromStdString(partial))) {
        QFile::remove(QString::fromStdString(partial));
        return false;
    }
    QFile::remove(QString::fromStdString(clipPath));
    if (!QFile::rename(QString::fromStdString(partial), QString::fromStdString(clipPath))) {
        QFile::remove(QString::fromStdString(partial));
        return false;
    }
    return true;
}

} // namespace Avstage
