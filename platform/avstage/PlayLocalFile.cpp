/*
 * Plays one local media file through libmpv and steers its pause, speed, position, sound and
 * volume, saving snapshots on request. Operations on the clip run on the player's own thread
 * through m_thread.Call, where the clip and its play state live; they answer a code that the
 * calling thread turns into a bool and the last error. Events go the other way: a wakeup from
 * libmpv posts Drain to that thread, and Handle passes picture sizes to the renderer and the
 * clip's end to the observers. Pictures go from the renderer to the presenter, which exists only
 * in a GUI application. StartPlay opens the clip on the caller's thread first and only then
 * installs it in place of the old one.
 */
#include "avstage/PlayLocalFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <vector>

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>


#include "avstage/AvstageInternal.h"
#include "avstage/AvstageTest.h"
#include "avstage/FrameRenderer.h"
#include "avstage/MediaClip.h"
#include "avstage/MpvLibrary.h"
#include "avstage/Presenter.h"
#include "avstage/TaskThread.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Avstage {

namespace {

// The audio outputs libmpv tries in turn ("null", "pulse", "alsa", ...);
// unset or empty: the system's default. A clip whose sound no output named
// there can play plays without sound.
constexpr const char *kAudioOutputVariable = "TALVIX_AUDIO_OUTPUT";
// Highest level ThrowBFrame accepts. Raising it needs a new case in SkipName, which answers
// "default" for levels it does not know.
constexpr unsigned int kMaxThrowLevel = 2;
// Full volume: MediaVolume turns it into 100.
constexpr unsigned short kDefaultVolume = 0xFFFF;
// A seek in a local file takes far less.
constexpr std::chrono::seconds kEventLimit(5);

// Reply values of the observed properties.
enum : uint64_t { kPropertyWidth = 1, kPropertyHeight, kPropertyEndReached };

// Each player's renderer takes the next number; atomic because players may be made on several
// threads.
std::atomic<long> g_nextPort{1};

// The result is false in every case, so a caller can set the last error and give up in one return
// statement.
bool Failed(int code)
{
    Zezoz::Error::SetLastError(kErrorModule, code);
    return false;
}

// A snapshot not written: the code says only that, so the file and the
// system's reason go to the log.
bool NotWritten(const QSaveFile &file, const QString &why)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        "Avstage.CPlayLocalFile",
        Zezoz::FormatLogText("The file [%s] was not written: %s.", file.fileName().toUtf8().constData(),
                             why.toUtf8().constData()),
        ZEZOZ_LOCATION("platform/avstage/PlayLocalFile",
                       "bool Avstage::CPlayLocalFile::Snapshot(const std::string &,SnapshotType)"));
    return Failed(ERROR_WRITE_FILE);
}

// Ends a call: true when code is 0, else false with the last error.
bool Result(int code)
{
    // Failed runs only for a code other than 0, so a success leaves the last error as it was.
    return code == 0 || Failed(code);
}

// Lets a test script a failure: when one is waiting for this operation, its code becomes the last
// error and the caller gives up before doing any work.
bool Injected(const char *operation)
{
    long code = 0;
    if (!Injections().Take(operation, &code))
        return false;
    Failed(static_cast<int>(code));
    return true;
}

void Record(const char *operation, const std::string &arguments = std::string())
{
    CallRecorder::Record(kComponent, operation, arguments);
}

// Six decimals with a point, whatever the locale, as libmpv expects: 0.25 becomes "0.250000".
std::string Number(double value)
{
    return QString::number(value, 'f', 6).toStdString();
}

// The player's 0-65535 onto libmpv's 0-100.
std::string MediaVolume(unsigned short volume)
{
    // 100.0 keeps the product from being cut to a whole number. 65535 gives 100 and 32768 gives
    // 50; volumes up to 327 round to 0, which is silence.
    return std::to_string(std::lround(volume * 100.0 / 0xFFFF));
}

// The names are literals that last as long as the program, so Settings may keep the bare pointer.
const char *SkipName(unsigned int level)
{
    switch (level) {
    case 1:
        return "nonref";
    case 2:
        return "bidir";
    default:
        return "default";
    }
}

} // namespace

// Operations only return their codes; the public methods set the last error, and do so on the
// thread that called them.
class CPlayLocalFile::CImpl
{
public:
    CImpl();
    ~CImpl();

    // What runs on the player's thread. Operations answer an ErrorCode, or 0.
    void Install(std::shared_ptr<CMediaClip> clip, unsigned int throwLevel, WId window);
    int Stop();
    int SetPause(bool pause);
    int SetFrame();
    int SetNormal();
    int Step(int direction);
    int Seek(int position);
    int SetSound(bool open);
    void SetVolume(unsigned short volume);
    void SetThrowLevel(unsigned int level);
    int Position();
    unsigned int PlayedSeconds();
    unsigned int RecordSeconds() const;

    void Notify(StateType state);
    void Register(CPlayLocalFileObserver *observer);
    void Unregister(CPlayLocalFileObserver *observer);

    CTaskThread m_thread;
    // Shared with the presenter's resize callback, which may outlive this object.
    std::shared_ptr<CFrameRenderer> m_renderer;
    // Null without a GUI application. Set only in the constructor, so other threads may read the
    // pointer without a lock.
    CPresenter *m_presenter = nullptr;

    // The player's thread only.
    std::shared_ptr<CMediaClip> m_clip;
    enum Mode { kPlaying, kPaused, kFrame } m_mode = kPlaying;
    // The speed as a power of two: 0 is normal, 1 is double, -1 is half.
    int m_speed = 0;
    // Keeps the end from being told twice; cleared when the clip moves back from its end or
    // another is installed.
    bool m_endReported = false;
    int64_t m_width = 0;
    int64_t m_height = 0;
    // Outlives the clip: Install gives it to each new one.
    unsigned short m_volume = kDefaultVolume;
    // The level last asked for, kept from clip to clip.
    unsigned int m_throwLevel = 0;
    // The level the current clip's decoder was started with. When it differs from m_throwLevel the
    // decoder has to be restarted.
    unsigned int m_activeThrowLevel = 0;
    bool m_restartingVideo = false; // the decoder restarts for a new level

private:
    static void OnWakeup(void *self);
    void Drain();
    // Handles the clip's events until one of that kind; false when it did
    // not come in time or the clip was closed meanwhile.
    bool WaitFor(int eventId);
    void Handle(const mpv_event &event);
    void Resume();
    void CloseClip();

    // True from the posting of a Drain until it starts, so a burst of wakeups queues one task
    // rather than many.
    std::atomic<bool> m_drainPosted{false};
    std::mutex m_observerMutex;
    // Signalled after each observer call, for an Unregister that waits for it.
    std::condition_variable m_observerIdle;
    std::vector<CPlayLocalFileObserver *> m_observers;
    // The observer being called at this moment, else null; guarded by m_observerMutex like the
    // list.
    CPlayLocalFileObserver *m_calling = nullptr;
};

CPlayLocalFile::CImpl::CImpl()
{
    UseCNumbers();
    m_renderer = std::make_shared<CFrameRenderer>(
        g_nextPort++, [this](const QImage &image, unsigned long generation) {
            // The renderer is made before the presenter, so the pointer is looked at when a
            // picture arrives, not captured here.
            if (m_presenter)
                m_presenter->PostImage(image, generation);
        });
    // The cast gives null both for a console application and when there is no application object;
    // the player then works without a presenter.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The callback holds the renderer itself instead of going through this object, because
        // deleteLater can leave the presenter alive after the player is gone.
        std::shared_ptr<CFrameRenderer> renderer = m_renderer;
        m_presenter = new CPresenter([renderer](const QSize &size) { renderer->SetTargetSize(size); });
        // The player may be made on any thread, but the presenter's events have to be handled on
        // the application's.
        m_presenter->moveToThread(QCoreApplication::instance()->thread());
    }
}

CPlayLocalFile::CImpl::~CImpl()
{
    m_thread.Stop();
    CloseClip(); // the thread has ended: nothing else uses the clip
    // Stopped before the presenter goes, since the renderer's picture callback reaches the
    // presenter through this object.
    m_renderer->Stop();
    if (m_presenter) {
        // A QObject may be deleted directly only on its own thread; from elsewhere its event loop
        // has to do it.
        if (QThread::currentThread() == m_presenter->thread())
            delete m_presenter;
        else
            m_presenter->deleteLater();
    }
}

// Called on a thread of libmpv's choosing, where no libmpv function may be called. It therefore
// only posts a Drain, and only when none is waiting already.
void CPlayLocalFile::CImpl::OnWakeup(void *self)
{
    auto *impl = static_cast<CImpl *>(self);
    if (!impl->m_drainPosted.exchange(true))
        impl->m_thread.Post([impl] { impl->Drain(); });
}

void CPlayLocalFile::CImpl::Drain()
{
    // Cleared before the events are read: one that arrives during the loop then posts another
    // Drain. Cleared afterwards, a wakeup between the last read and the clearing would be lost.
    m_drainPosted = false;
    while (m_clip) {
        // A timeout of 0 does not block: an empty queue answers MPV_EVENT_NONE at once.
        const mpv_event *event = Mpv()->wait_event(m_clip->Handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        Handle(*event);
    }
}

bool CPlayLocalFile::CImpl::WaitFor(int eventId)
{
    // One deadline for the whole wait, so a stream of other events cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    // Tested in each round, since the clip may be closed while an event is handled.
    while (m_clip) {
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        // Must return here: libmpv takes a negative timeout to mean waiting without end.
        if (left.count() <= 0)
            return false;
        const mpv_event *event = Mpv()->wait_event(m_clip->Handle(), left.count());
        // Copied before Handle runs, because the event's memory belongs to the core and is gone if
        // the clip is closed meanwhile. Events of other kinds are handled too, so that no size or
        // end change is lost during a wait.
        const int id = event->event_id;
        if (id != MPV_EVENT_NONE)
            Handle(*event);
        if (id == eventId)
            return true;
    }
    return false;
}

void CPlayLocalFile::CImpl::Handle(const mpv_event &event)
{
    if (event.event_id == MPV_EVENT_PROPERTY_CHANGE) {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        // A property that has no value yet comes with the format MPV_FORMAT_NONE and no data, so
        // the format is checked before the data is read.
        if (property->format == MPV_FORMAT_INT64 && event.reply_userdata != kPropertyEndReached) {
            const int64_t value = *static_cast<const int64_t *>(property->data);
            (event.reply_userdata == kPropertyWidth ? m_width : m_height) = value;
            // Width and height come as separate events: after a width of 1920 nothing is passed on
            // until the height is known as well. A side above 16384 is ignored, and the renderer
            // keeps the size it had.
            if (m_width > 0 && m_height > 0 && m_width <= 16384 && m_height <= 16384)
                m_renderer->SetPictureSize(QSize(int(m_width), int(m_height)));
        } else if (property->format == MPV_FORMAT_FLAG &&
                   event.reply_userdata == kPropertyEndReached) {
            const bool ended = *static_cast<const int *>(property->data) != 0;
            if (!ended) {
                m_endReported = false; // moved back from the end
            } else if (!m_endReported && !m_restartingVideo) {
                m_endReported = true;
                Notify(STATE_FILE_END);
            }
        }
    } else if (event.event_id == MPV_EVENT_END_FILE && !m_endReported) {
        // The clip broke off before its end.
        m_endReported = true;
        Notify(STATE_FILE_END);
    }
}

// Does nothing without a clip, so it can be called in any state. The renderer lets go of the clip
// before the core is closed, so that it is not left drawing from a closed one. Observers are not
// told here; that is left to the caller.
void CPlayLocalFile::CImpl::CloseClip()
{
    if (!m_clip)
        return;
    const unsigned long generation = m_renderer->SetClip(nullptr);
    if (m_presenter)
        m_presenter->Post([generation](CPresenter &presenter) { presenter.Hide(generation); });
    m_clip->Close();
    m_clip.reset();
}

void CPlayLocalFile::CImpl::Install(std::shared_ptr<CMediaClip> clip, unsigned int throwLevel,
                                    WId window)
{
    CloseClip(); // replaced: neither stopped nor ended for the observers
    m_clip = std::move(clip);
    m_mode = kPlaying;
    m_speed = 0;
    m_endReported = false;
    // Forgotten so that the new clip's width is not paired with the old one's height.
    m_width = m_height = 0;
    // This is the level StartPlay read before opening the clip, which m_throwLevel may have left
    // behind since; the call to SetThrowLevel further down compares the two.
    m_activeThrowLevel = throwLevel;
    mpv_handle *handle = m_clip->Handle();
    Mpv()->observe_property(handle, kPropertyWidth, "dwidth", MPV_FORMAT_INT64);
    Mpv()->observe_property(handle, kPropertyHeight, "dheight", MPV_FORMAT_INT64);
    Mpv()->observe_property(handle, kPropertyEndReached, "eof-reached", MPV_FORMAT_FLAG);
    m_clip->SetProperty("volume", MediaVolume(m_volume));
    const unsigned long generation = m_renderer->SetClip(m_clip);
    if (m_presenter)
        m_presenter->Post(
            [window, generation](CPresenter &presenter) { presenter.Attach(window, generation); });
    Mpv()->set_wakeup_callback(handle, &CImpl::OnWakeup, this);
    // The clip was opened paused and starts only now, with its volume, renderer and window already
    // in place.
    m_clip->SetProperty("pause", "no");
    // Playing starts once the first picture is decoded: then the next such
    // event is known to come from a later seek (choosing the video again
    // makes none).
    WaitFor(MPV_EVENT_PLAYBACK_RESTART);
    SetThrowLevel(m_throwLevel); // when it changed while the clip was opened
    Notify(STATE_PLAY);
}

int CPlayLocalFile::CImpl::Stop()
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    CloseClip();
    Notify(STATE_STOP);
    return 0;
}

int CPlayLocalFile::CImpl::SetPause(bool pause)
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    if (pause) {
        // Also ends single-frame mode: IsPause then answers true and IsFrame false.
        m_mode = kPaused;
        m_clip->SetProperty("pause", "yes");
    } else {
        Resume();
    }
    Notify(pause ? STATE_PAUSE : STATE_RESUME);
    return 0;
}

void CPlayLocalFile::CImpl::Resume()
{
    // A single frame still under way would pause again once it is shown;
    // pausing first cancels it.
    if (m_mode == kFrame)
        m_clip->SetProperty("pause", "yes");
    m_mode = kPlaying;
    m_clip->SetProperty("pause", "no");
}

int CPlayLocalFile::CImpl::SetFrame()
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    // libmpv pauses again by itself after the one frame. The mode stays kFrame until playing
    // resumes or the clip is paused, so that SetThrowLevel does not set the clip running.
    m_mode = kFrame;
    m_clip->Command({"frame-step"});
    Notify(STATE_FRAME);
    return 0;
}

int CPlayLocalFile::CImpl::SetNormal()
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    m_speed = 0;
    m_clip->SetProperty("speed", "1");
    // Only single-frame mode is left for playing; a paused clip stays paused, at normal speed.
    if (m_mode == kFrame)
        Resume();
    Notify(STATE_NORMAL);
    return 0;
}

int CPlayLocalFile::CImpl::Step(int direction)
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    // From 0, a step of 1 gives 1 and a playing speed of 2.000000; a step of -1 gives -1 and
    // 0.500000. At either limit nothing is changed and no observer is told.
    const int speed = m_speed + direction;
    if (speed < kMinSpeed || speed > kMaxSpeed)
        return ERROR_SPEED_LIMIT;
    m_speed = speed;
    m_clip->SetProperty("speed", Number(std::ldexp(1.0, speed)));
    Notify(direction > 0 ? STATE_FAST : STATE_SLOW);
    return 0;
}

int CPlayLocalFile::CImpl::Seek(int position)
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    if (position < 0 || position > kPositionRange)
        return ERROR_PARAMETER;
    // The duration is a double, so nothing is cut: half of kPositionRange in a clip of 120 seconds
    // is second 60. Both 0 and kPositionRange itself are accepted.
    const double seconds = m_clip->Info().duration * position / kPositionRange;
    // The text made by Number lives until the whole call has ended, so its pointer stays good for
    // the command.
    if (!m_clip->Command({"seek", Number(seconds).c_str(), "absolute+exact"}))
        return ERROR_NOT_PLAYING;
    // Done when the picture there is shown: the position then reads right.
    WaitFor(MPV_EVENT_PLAYBACK_RESTART);
    return 0;
}

int CPlayLocalFile::CImpl::SetSound(bool open)
{
    if (!m_clip)
        return ERROR_NOT_PLAYING;
    // Only opening needs a sound track; closing the sound of a silent clip succeeds.
    if (open && !m_clip->Info().hasAudio)
        return ERROR_NO_AUDIO;
    m_clip->SetProperty("mute", open ? "no" : "yes");
    Notify(STATE_SOUND);
    return 0;
}

void CPlayLocalFile::CImpl::SetVolume(unsigned short volume)
{
    // Kept even when no clip plays, for Install to apply later; observers are told in that case
    // too.
    m_volume = volume;
    if (m_clip)
        m_clip->SetProperty("volume", MediaVolume(volume));
    Notify(STATE_VOLUME);
}

void CPlayLocalFile::CImpl::SetThrowLevel(unsigned int level)
{
    // Stored before the early return, so that a level chosen without a clip is there for the next
    // StartPlay to read.
    m_throwLevel = level;
    if (!m_clip || level == m_activeThrowLevel)
        return;
    // The decoder takes the level when it starts: start it again where the
    // clip stands.
    m_activeThrowLevel = level;
    // Has to be set before the video is chosen again, as the new decoder reads it when it starts.
    m_clip->SetProperty("vd-lavc-skipframe", SkipName(level));
    // Without its video a clip that has no sound has nothing left to play:
    // playing on, libmpv would take that for the clip's end. The clip holds
    // still until its video is back (the output is set up again for it).
    m_restartingVideo = true;
    m_clip->SetProperty("pause", "yes");
    // Dropping the video track ends its decoder; choosing it again makes a new one.
    m_clip->SetProperty("vid", "no");
    m_clip->SetProperty("vid", "auto");
    // Waits for two reconfigurations, but stops at the first that does not come in time or when
    // the clip is gone, which is why m_clip is tested again below.
    for (int reconfigured = 0; reconfigured < 2 && WaitFor(MPV_EVENT_VIDEO_RECONFIG);)
        ++reconfigured;
    m_restartingVideo = false;
    // A paused or single-frame clip stays still after the restart.
    if (m_clip && m_mode == kPlaying)
        m_clip->SetProperty("pause", "no");
}

int CPlayLocalFile::CImpl::Position()
{
    bool ended = false;
    double seconds = 0;
    // A length of 0 or less answers 0 below, which also keeps the division from dividing by zero.
    const double length = m_clip ? m_clip->Info().duration : 0;
    if (!m_clip || length <= 0)
        return 0;
    // The last picture's time lies a little before the duration, so the end is asked for by
    // itself; otherwise a finished clip might never read as full.
    if (m_clip->GetFlag("eof-reached", &ended) && ended)
        return kPositionRange;
    if (!m_clip->GetDouble("time-pos", &seconds) || !std::isfinite(seconds))
        return 0;
    // 30 seconds into a clip of 120 give a quarter of kPositionRange, rounded down. The clamp
    // covers times slightly below zero or past the stated duration.
    return std::clamp(static_cast<int>(std::floor(seconds / length * kPositionRange)), 0,
                      kPositionRange);
}

unsigned int CPlayLocalFile::CImpl::PlayedSeconds()
{
    bool ended = false;
    double seconds = 0;
    if (!m_clip)
        return 0;
    if (m_clip->GetFlag("eof-reached", &ended) && ended)
        return RecordSeconds();
    // A negative or infinite time has no defined conversion to an unsigned number, so it is turned
    // away first.
    if (!m_clip->GetDouble("time-pos", &seconds) || !std::isfinite(seconds) || seconds < 0)
        return 0;
    // Whole seconds that have passed, never more than the length. In a clip of 9.6 seconds, 9.5
    // reads as 9, and the end reads as 10 like RecordSeconds.
    return std::min(static_cast<unsigned int>(seconds), RecordSeconds());
}

unsigned int CPlayLocalFile::CImpl::RecordSeconds() const
{
    // Rounded to the nearest second: 9.4 gives 9 and 9.5 gives 10.
    return m_clip ? static_cast<unsigned int>(std::llround(m_clip->Info().duration)) : 0;
}

// Runs on the player's thread. It walks a copy of the list and releases the lock around each call,
// so an observer may register or unregister from inside UpdatePlayState. One added during the
// round is first told of the next change.
void CPlayLocalFile::CImpl::Notify(StateType state)
{
    std::unique_lock<std::mutex> lock(m_observerMutex);
    const std::vector<CPlayLocalFileObserver *> observers = m_observers;
    for (CPlayLocalFileObserver *observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            continue; // unregistered meanwhile
        // Set while the lock is still held, so Unregister sees either the observer gone from the
        // list or a call it has to wait for.
        m_calling = observer;
        lock.unlock();
        observer->UpdatePlayState(state);
        lock.lock();
        m_calling = nullptr;
        m_observerIdle.notify_all();
    }
}

void CPlayLocalFile::CImpl::Register(CPlayLocalFileObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    // Null and repeated observers are ignored, so each is told once per change.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

// Once this returns on another thread, the observer is no longer being called and may be
// destroyed. The caller must not hold a lock that UpdatePlayState needs, or both wait forever.
void CPlayLocalFile::CImpl::Unregister(CPlayLocalFileObserver *observer)
{
    std::unique_lock<std::mutex> lock(m_observerMutex);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
    // On the player's thread the call in progress would be further up this same stack, and waiting
    // for it would never end.
    if (!m_thread.IsCurrent())
        m_observerIdle.wait(lock, [&] { return m_calling != observer; });
}

// Gives the test functions at the end of the file the implementation; the player still owns it.
CPlayLocalFile::CImpl *ImplOf(CPlayLocalFile &player)
{
    return player.m_pImpl.get();
}

CPlayLocalFile::CPlayLocalFile() : m_pImpl(new CImpl) {}

CPlayLocalFile::~CPlayLocalFile() = default;

void CPlayLocalFile::RegisterObserver(CPlayLocalFileObserver *pObserver)
{
    Record("RegisterObserver");
    m_pImpl->Register(pObserver);
}

void CPlayLocalFile::AsyncUnregisterObserver(CPlayLocalFileObserver *pObserver)
{
    Record("AsyncUnregisterObserver");
    m_pImpl->Unregister(pObserver);
}

bool CPlayLocalFile::StartPlay(const std::string &strFilePath, WId hWnd,
                               const std::string &strReserved)
{
    // Recorded before any check, so refused calls are in the record too.
    Record("StartPlay", CallRecorder::Quote(strFilePath) + ", " + std::to_string(hWnd) + ", " +
                            CallRecorder::Quote(strReserved));
    if (Injected("StartPlay"))
        return false;
    if (strFilePath.empty())
        return Failed(ERROR_PARAMETER);
    // An absolute path is always read as a file, never as a URL.
    const QFileInfo file(QString::fromStdString(strFilePath));
    if (!file.isFile() || !file.isReadable())
        return Failed(ERROR_OPEN_FILE);
    // The field belongs to the player's thread, so it is read there.
    const unsigned int throwLevel = m_pImpl->m_thread.Call([this] { return m_pImpl->m_throwLevel; });
    CMediaClip::Settings settings;
    settings.audioOutput = qEnvironmentVariable(kAudioOutputVariable).toStdString();
    settings.skipFrames = SkipName(throwLevel);
    settings.update = &CFrameRenderer::OnUpdate;
    // A bare pointer is enough: the destructor closes the clip before it lets go of the renderer.
    settings.updateData = m_pImpl->m_renderer.get();
    int error = 0;
    // Opened on the caller's thread: the current clip plays on meanwhile, and stays untouched if
    // the new file cannot be opened. Held as a shared pointer because the renderer shares the clip
    // with the player.
    std::shared_ptr<CMediaClip> clip =
        CMediaClip::Open(file.absoluteFilePath().toStdString(), settings, &error);
    if (!clip)
        return Failed(error);
    m_pImpl->m_thread.Call([&] { m_pImpl->Install(clip, throwLevel, hWnd); });
    if (m_pImpl->m_presenter)
        m_pImpl->m_presenter->Wake();
    return true;
}

void CPlayLocalFile::StopPlay()
{
    Record("StopPlay");
    // The code is dropped: stopping when nothing plays is no error here.
    m_pImpl->m_thread.Call([this] { return m_pImpl->Stop(); });
}

bool CPlayLocalFile::Pause(bool bPause)
{
    Record("Pause", bPause ? "true" : "false");
    return Result(m_pImpl->m_thread.Call([&] { return m_pImpl->SetPause(bPause); }));
}

bool CPlayLocalFile::IsPause()
{
    // The clip is tested as well because m_mode keeps its last value after the clip is closed.
    return m_pImpl->m_thread.Call(
        [this] { return m_pImpl->m_clip && m_pImpl->m_mode == CImpl::kPaused; });
}

bool CPlayLocalFile::IsPlay()
{
    // True as long as a clip is installed, also when it is paused or has reached its end.
    return m_pImpl->m_thread.Call([this] { return m_pImpl->m_clip != nullptr; });
}

bool CPlayLocalFile::IsFrame()
{
    return m_pImpl->m_thread.Call(
        [this] { return m_pImpl->m_clip && m_pImpl->m_mode == CImpl::kFrame; });
}

bool CPlayLocalFile::Normal()
{
    Record("Normal");
    return Result(m_pImpl->m_thread.Call([this] { return m_pImpl->SetNormal(); }));
}

bool CPlayLocalFile::Fast()
{
    Record("Fast");
    return Result(m_pImpl->m_thread.Call([this] { return m_pImpl->Step(1); }));
}

bool CPlayLocalFile::Slow()
{
    Record("Slow");
    return Result(m_pImpl->m_thread.Call([this] { return m_pImpl->Step(-1); }));
}

bool CPlayLocalFile::Frame()
{
    Record("Frame");
    return Result(m_pImpl->m_thread.Call([this] { return m_pImpl->SetFrame(); }));
}

int CPlayLocalFile::GetPlaySpeed()
{
    // m_speed keeps its value after a stop, so without a clip 0 is answered instead.
    return m_pImpl->m_thread.Call([this] { return m_pImpl->m_clip ? m_pImpl->m_speed : 0; });
}

int CPlayLocalFile::GetPlayPos()
{
    return m_pImpl->m_thread.Call([this] { return m_pImpl->Position(); });
}

bool CPlayLocalFile::SetPlayPos(int nPos)
{
    Record("SetPlayPos", std::to_string(nPos));
    return Result(m_pImpl->m_thread.Call([&] { return m_pImpl->Seek(nPos); }));
}

unsigned int CPlayLocalFile::GetPlayedTime()
{
    return m_pImpl->m_thread.Call([this] { return m_pImpl->PlayedSeconds(); });
}

unsigned int CPlayLocalFile::GetRecordTime()
{
    return m_pImpl->m_thread.Call([this] { return m_pImpl->RecordSeconds(); });
}

int64_t CPlayLocalFile::GetOSDTime()
{
    return m_pImpl->m_thread.Call([this]() -> int64_t {
        if (!m_pImpl->m_clip)
            return 0;
        // Moves on in whole seconds: a creation time of 1000 and 90 seconds played give 1090.
        return m_pImpl->m_clip->Info().creationTime + m_pImpl->PlayedSeconds();
    });
}

bool CPlayLocalFile::OpenSound()
{
    Record("OpenSound");
    return Result(m_pImpl->m_thread.Call([this] { return m_pImpl->SetSound(true); }));
}

void CPlayLocalFile::CloseSound()
{
    Record("CloseSound");
    m_pImpl->m_thread.Call([this] { return m_pImpl->SetSound(false); });
}

unsigned short CPlayLocalFile::GetVolume()
{
    // The volume last set, even when no clip plays or the sound is closed.
    return m_pImpl->m_thread.Call([this] { return m_pImpl->m_volume; });
}

bool CPlayLocalFile::SetVolume(unsigned short wVolume)
{
    Record("SetVolume", std::to_string(wVolume));
    m_pImpl->m_thread.Call([&] { m_pImpl->SetVolume(wVolume); });
    return true;
}

bool CPlayLocalFile::Snapshot(const std::string &strFileName, SnapshotType eType)
{
    Record("Snapshot", CallRecorder::Quote(strFileName) + ", " + std::to_string(eType));
    if (Injected("Snapshot"))
        return false;
    if (strFileName.empty() || (eType != SNAPSHOT_JPEG && eType != SNAPSHOT_BMP))
        return Failed(ERROR_PARAMETER);
    bool playing = false;
    // Clip and picture are looked up in one task, so that no stop can come between the two
    // answers.
    const QImage picture = m_pImpl->m_thread.Call([&] {
        playing = m_pImpl->m_clip != nullptr;
        return playing ? m_pImpl->m_renderer->Picture() : QImage();
    });
    if (!playing)
        return Failed(ERROR_NOT_PLAYING);
    if (picture.isNull())
        return Failed(ERROR_NO_PICTURE);
    // Written whole or not at all, whatever the name's extension says.
    QSaveFile file(QString::fromStdString(strFileName));
    if (!file.open(QIODevice::WriteOnly))
        return NotWritten(file, file.errorString());
    QImageWriter writer(&file, eType == SNAPSHOT_BMP ? "bmp" : "jpeg");
    // Returning without commit discards what was written, and an existing file of that name stays
    // as it was.
    if (!writer.write(picture))
        return NotWritten(file, file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString());
    // Only here does the new content take the place of the file with that name.
    if (!file.commit())
        return NotWritten(file, file.errorString());
    // Set only on success, so a failed snapshot leaves the earlier path.
    m_strLastSnapshotPath = strFileName;
    return true;
}

const std::string &CPlayLocalFile::GetLastSnapshotPath()
{
    return m_strLastSnapshotPath;
}

bool CPlayLocalFile::SetDisplayRegion(float fLeft, float fTop, float fRight, float fBottom)
{
    Record("SetDisplayRegion", Number(fLeft) + ", " + Number(fTop) + ", " + Number(fRight) + ", " +
                                   Number(fBottom));
    if (Injected("SetDisplayRegion"))
        return false;
    const bool zero = fLeft == 0 && fTop == 0 && fRight == 0 && fBottom == 0;
    const bool full = fLeft == 1 && fTop == 1 && fRight == 0 && fBottom == 0;
    // Both forms would fail the region test below, so they are caught first and passed on as a
    // null rectangle.
    if (zero || full) {
        m_pImpl->m_renderer->SetRegion(QRectF());
        return true;
    }
    // Written so that a NaN fails every test.
    if (!(fLeft >= 0 && fLeft < fRight && fRight <= 1 && fTop >= 0 && fTop < fBottom &&
          fBottom <= 1))
        return Failed(ERROR_REGION);
    // The sides are fractions: 0.5, 0, 1, 1 becomes a rectangle at x 0.5 and y 0, 0.5 wide and 1
    // high.
    m_pImpl->m_renderer->SetRegion(QRectF(QPointF(fLeft, fTop), QPointF(fRight, fBottom)));
    return true;
}

void CPlayLocalFile::RefreshPlay()
{
    Record("RefreshPlay");
    m_pImpl->m_renderer->Redraw();
}

bool CPlayLocalFile::ThrowBFrame(unsigned int nLevel)
{
    Record("ThrowBFrame", std::to_string(nLevel));
    if (nLevel > kMaxThrowLevel)
        return Failed(ERROR_PARAMETER);
    // Works without a clip too: the level then waits for the next one.
    m_pImpl->m_thread.Call([&] { m_pImpl->SetThrowLevel(nLevel); });
    return true;
}

std::string GetErrorText(int nCode)
{
    switch (nCode) {
    case ERROR_PARAMETER:
        return "an empty name, an unknown level or type";
    case ERROR_OPEN_FILE:
        return "the file is missing, unreadable or not a media file";
    case ERROR_NOT_VIDEO:
        return "the file holds no video";
    case ERROR_NOT_PLAYING:
        return "no clip plays";
    case ERROR_NO_AUDIO:
        return "the clip has no sound";
    case ERROR_NO_PICTURE:
        return "no picture has been shown yet";
    case ERROR_WRITE_FILE:
        return "the snapshot could not be written";
    case ERROR_REGION:
        return "the display region is outside the picture or empty";
    case ERROR_AUDIO_OUTPUT:
        return std::string(kAudioOutputVariable) + " is no list of audio outputs";
    case ERROR_SPEED_LIMIT:
        return "the speed is at the end of its range";
    case ERROR_INJECTED:
        return "a failure scripted by a test";
    default:
        // A code not listed here is still told by its number.
        return "error " + std::to_string(nCode);
    }
}

void CPlayLocalFile::RegisterDrawFun(DrawFun pDrawFun, long lUser)
{
    Record("RegisterDrawFun", std::string(pDrawFun ? "callback" : "null") + ", " +
                                  std::to_string(lUser));
    m_pImpl->m_renderer->SetDrawFun(pDrawFun, lUser);
}

} // namespace Avstage

namespace AvstageTest {

QImage LastPresentedImage(Avstage::CPlayLocalFile &player)
{
    const Avstage::CPresenter *presenter = Avstage::ImplOf(player)->m_presenter;
    return presenter ? presenter->LastPresented() : QImage();
}

int PresentedCount(Avstage::CPlayLocalFile &player)
{
    const Avstage::CPresenter *presenter = Avstage::ImplOf(player)->m_presenter;
    return presenter ? presenter->PresentedCount() : 0;
}

std::string MediaProperty(Avstage::CPlayLocalFile &player, const std::string &name)
{
    Avstage::CPlayLocalFile::CImpl *impl = Avstage::ImplOf(player);
    // The core may be used by one thread at a time, so the property is read on the player's;
    // without a clip the text is empty.
    return impl->m_thread.Call([&] {
        return impl->m_clip ? impl->m_clip->GetText(name.c_str()) : std::string();
    });
}

} // namespace AvstageTest
