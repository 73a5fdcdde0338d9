#include "avstage/MediaClip.h"

#include <chrono>
#include <cmath>
#include <vector>

#include <QDateTime>
#include <QFileInfo>


#include "avstage/MpvLibrary.h"
#include "avstage/PlayLocalFile.h"

namespace Avstage {

namespace {

// Opening a local file takes far less; a file that takes longer is refused
// rather than blocking the caller for good.
constexpr std::chrono::seconds kOpenLimit(10);

// What every core is made with: nothing from the user's own player set-up,
// no terminal, scripts, key bindings or on-screen display drawn into the
// pictures, no files picked up beside the clip; opened paused and muted.
const char *const kOptions[][2] = {
    {"config", "no"},
    {"terminal", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osd-level", "0"},
    {"osd-bar", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    {"cover-art-auto", "no"},
    {"hwdec", "no"},
    {"vo", "libmpv"},
    {"keep-open", "yes"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"mute", "yes"},
    // A clip is a media file on the local disk: libavformat reads it, and
    // whatever it names inside may only be another local file. Without this a
    // playlist or stream list saved under a clip's name would make the player
    // fetch from the network.
    {"demuxer", "lavf"},
    {"demuxer-lavf-o", "protocol_whitelist=file"},
};

bool IsTrue(mpv_handle *handle, const std::string &name)
{
    int flag = 0;
    return Mpv()->get_property(handle, name.c_str(), MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}

std::string Text(mpv_handle *handle, const std::string &name)
{
    char *text = Mpv()->get_property_string(handle, name.c_str());
    if (!text)
        return std::string();
    std::string result(text);
    Mpv()->free(text);
    return result;
}

} // namespace

CMediaClip::CMediaClip(mpv_handle *handle) : m_handle(handle) {}

CMediaClip::~CMediaClip()
{
    Close();
}

std::unique_ptr<CMediaClip> CMediaClip::Open(const std::string &absolutePath,
                                             const Settings &settings, int *error)
{
    *error = ERROR_OPEN_FILE;
    mpv_handle *handle = Mpv() ? Mpv()->create() : nullptr;
    if (!handle)
        return nullptr;
    std::unique_ptr<CMediaClip> clip(new CMediaClip(handle));
    for (const auto &option : kOptions) {
        if (Mpv()->set_option_string(handle, option[0], option[1]) < 0)
            return nullptr;
    }
    if (Mpv()->set_option_string(handle, "vd-lavc-skipframe", settings.skipFrames) < 0)
        return nullptr;
    if (!settings.audioOutput.empty() &&
        Mpv()->set_option_string(handle, "ao", settings.audioOutput.c_str()) < 0) {
        *error = ERROR_AUDIO_OUTPUT;
        return nullptr;
    }
    // The video output needs the renderer before the file is opened.
    if (Mpv()->initialize(handle) < 0 || !clip->StartRenderer(settings.update, settings.updateData))
        return nullptr;
    if (!clip->Command({"loadfile", absolutePath.c_str()}) || !clip->WaitLoaded())
        return nullptr;
    if (!clip->ReadInfo(absolutePath)) {
        *error = ERROR_NOT_VIDEO;
        return nullptr;
    }
    *error = 0;
    return clip;
}

bool CMediaClip::WaitLoaded()
{
    const auto deadline = std::chrono::steady_clock::now() + kOpenLimit;
    for (;;) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (left.count() <= 0)
            return false;
        const mpv_event *event = Mpv()->wait_event(m_handle, left.count());
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            return true;
        case MPV_EVENT_END_FILE: // not readable, not a media file, or a list of others
        case MPV_EVENT_SHUTDOWN:
            return false;
        default:
            break;
        }
    }
}

bool CMediaClip::ReadInfo(const std::string &absolutePath)
{
    int64_t count = 0;
    if (Mpv()->get_property(m_handle, "track-list/count", MPV_FORMAT_INT64, &count) < 0)
        return false;
    bool hasVideo = false;
    for (int64_t i = 0; i < count; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        const std::string type = Text(m_handle, track + "type");
        // A still picture (cover art) is no video.
        if (type == "video" && !IsTrue(m_handle, track + "image") &&
            !IsTrue(m_handle, track + "albumart"))
            hasVideo = true;
        else if (type == "audio")
            m_info.hasAudio = true;
    }
    if (!hasVideo)
        return false;

    if (!GetDouble("duration", &m_info.duration) || !std::isfinite(m_info.duration) ||
        m_info.duration < 0)
        m_info.duration = 0;
    const QDateTime created = QDateTime::fromString(
        QString::fromStdString(Text(m_handle, "metadata/by-key/creation_time")), Qt::ISODateWithMs);
    if (created.isValid()) {
        m_info.creationTime = created.toSecsSinceEpoch();
    } else {
        // The file was written when the recording ended.
        const QDateTime modified =
            QFileInfo(QString::fromStdString(absolutePath)).fileTime(QFileDevice::FileModificationTime);
        m_info.creationTime = modified.toSecsSinceEpoch() - std::llround(m_info.duration);
    }
    return true;
}

bool CMediaClip::StartRenderer(void (*update)(void *), void *updateData)
{
    std::lock_guard<std::mutex> lock(m_renderMutex);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (Mpv()->render_context_create(&m_render, m_handle, params) < 0) {
        m_render = nullptr;
        return false;
    }
    Mpv()->render_context_set_update_callback(m_render, update, updateData);
    return true;
}


QImage CMediaClip::RenderFrame(const QSize &size, bool force, bool *waiting)
{
    std::lock_guard<std::mutex> lock(m_renderMutex);
    *waiting = false;
    if (!m_render)
        return QImage();
    const bool fresh = (Mpv()->render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME) != 0;
    if (!fresh && !force)
        return QImage();
    if (size.isEmpty()) {
        *waiting = fresh;
        return QImage();
    }
    QImage picture(size, QImage::Format_RGB32);
    if (picture.isNull())
        return QImage();
    int dimensions[2] = {size.width(), size.height()};
    size_t stride = static_cast<size_t>(picture.bytesPerLine());
    // "bgr0" is the byte order of Format_RGB32 on this little-endian machine.
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, dimensions},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, picture.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (Mpv()->render_context_render(m_render, params) < 0)
        return QImage();
    // The fourth byte is left undefined; Format_RGB32 wants it opaque.
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<uint32_t *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return picture;
}

void CMediaClip::Close()
{
    if (!m_handle)
        return;
    Mpv()->set_wakeup_callback(m_handle, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        if (m_render) {
            Mpv()->render_context_set_update_callback(m_render, nullptr, nullptr);
            Mpv()->render_context_free(m_render);
            m_render = nullptr;
        }
    }
    Mpv()->terminate_destroy(m_handle);
    m_handle = nullptr;
}

bool CMediaClip::SetProperty(const char *name, const std::string &value)
{
    return m_handle && Mpv()->set_property_string(m_handle, name, value.c_str()) >= 0;
}

bool CMediaClip::Command(std::initializer_list<const char *> arguments)
{
    if (!m_handle)
        return false;
    std::vector<const char *> list(arguments);
    list.push_back(nullptr);
    return Mpv()->command(m_handle, list.data()) >= 0;
}

bool CMediaClip::GetDouble(const char *name, double *value)
{
    return m_handle && Mpv()->get_property(m_handle, name, MPV_FORMAT_DOUBLE, value) >= 0;
}

bool CMediaClip::GetFlag(const char *name, bool *value)
{
    int flag = 0;
    if (!m_handle || Mpv()->get_property(m_handle, name, MPV_FORMAT_FLAG, &flag) < 0)
        return false;
    *value = flag != 0;
    return true;
}

std::string CMediaClip::GetText(const char *name)
{
    return m_handle ? Text(m_handle, name) : std::string();
}

} // namespace Avstage
