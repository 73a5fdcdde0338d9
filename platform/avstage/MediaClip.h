#pragma once
// One opened clip: a libmpv player core of its own, with video drawn by
// libmpv's software renderer.
//
// The core is opened paused on the thread that calls Open; from then on one
// thread at a time uses it (the player's own thread), while RenderFrame runs
// on the render thread. Close ends both.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <QImage>

struct mpv_handle;
struct mpv_render_context;

namespace Avstage {

struct ClipInfo
{
    bool hasAudio = false;
    double duration = 0;      // seconds
    int64_t creationTime = 0; // seconds since 1970
};

class CMediaClip
{
public:
    struct Settings
    {
        std::string audioOutput;   // libmpv's audio output list; empty: its own choice
        const char *skipFrames;    // libmpv's vd-lavc-skipframe
        void (*update)(void *);    // told of each new picture, on a thread of libmpv's
        void *updateData;
    };
    // Opens the local file at its absolute path, paused, and checks that it
    // holds a video stream. Null, with an ErrorCode in *error, when it cannot
    // be played.
    static std::unique_ptr<CMediaClip> Open(const std::string &absolutePath,
                                            const Settings &settings, int *error);
    ~CMediaClip();
    CMediaClip(const CMediaClip &) = delete;
    CMediaClip &operator=(const CMediaClip &) = delete;

    const ClipInfo &Info() const { return m_info; }
    mpv_handle *Handle() const { return m_handle; }

    // The current picture at that size; null when nothing new is there and
    // force is false, or when the size is empty (*waiting then tells whether
    // a new picture waits for it). Render thread only.
    QImage RenderFrame(const QSize &size, bool force, bool *waiting);
    // Ends the renderer and the core; no callback after it returns.
    void Close();

    bool SetProperty(const char *name, const std::string &value);
    bool Command(std::initializer_list<const char *> arguments);
    bool GetDouble(const char *name, double *value);
    bool GetFlag(const char *name, bool *value);
    std::string GetText(const char *name);

private:
    explicit CMediaClip(mpv_handle *handle);
    bool StartRenderer(void (*update)(void *), void *updateData);
    bool WaitLoaded();
    bool ReadInfo(const std::string &absolutePath);

    mpv_handle *m_handle = nullptr;
    ClipInfo m_info;
    std::mutex m_renderMutex; // one renderer call at a time
    mpv_render_context *m_render = nullptr;
};

} // namespace Avstage
