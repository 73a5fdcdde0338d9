// Device plug-in stand-in of the gateway client, built once per plug-in id
// (SGWDEV_PLUGIN_ID). Instances log in to devices of the simulated device
// network and deliver a scripted stream on a thread of their own; see
// DevPluginTest.h.
#include "play_sdk_interface.h"
#include "sgwdevplugins/DevPluginTest.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/StandInSessions.h"
#include "callrecorder/Injection.h"
#include "devicesim/DeviceNetwork.h"

// Runs scripted streams behind a C interface of numbered instances. An exported call records
// itself, may be failed by an injected code, then finds its instance by id; a failure leaves its
// code in g_lastError. The start calls meet in Start, which checks the login, copies the script
// and launches Deliver on a thread, and the stop calls meet in Stop, which signals that thread and
// passes it on to be joined. The State mutex guards the script and log callback, the instance
// mutex its stop flag, thread and video values; neither is held while a callback runs.
#define DEVOBJ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *kId = SGWDEV_PLUGIN_ID;

using Bytes = std::vector<unsigned char>;

struct Block
{
    int type;
    Bytes bytes;
};

// The text after the id has 39 characters, so any non-empty id fills the 40 bytes copied. An id of
// four characters gives 43, of which the last three are dropped.
std::vector<Block> DefaultScript()
{
    Bytes record(SGW_WRAPPED_HEADER_SIZE, 0);
    const std::string header = std::string(kId) + "-stream-header-0123456789abcdefghijklmn";
    const int32_t length = 40;
    std::memcpy(&record[SGW_WRAPPED_HEADER_DATA], header.data(), static_cast<size_t>(length));
    // Written with memcpy in the machine's own byte order, so the byte buffer needs no int32_t
    // access.
    std::memcpy(&record[SGW_WRAPPED_HEADER_LENGTH], &length, sizeof(length));
    std::vector<Block> script{{SGW_BLOCK_WRAPPED_HEADER, record}};
    // strlen leaves out the terminating zero, so each of these blocks is 7 bytes long.
    for (const char *frame : {"frame-1", "frame-2", "frame-3"})
        script.push_back({SGW_BLOCK_DATA, Bytes(frame, frame + std::strlen(frame))});
    return script;
}

// Held by shared_ptr: the table has one reference and the stream's thread another, so an instance
// destroyed from its own callback lives until Deliver returns.
struct Instance
{
    explicit Instance(uintptr_t i) : id(i) {}

    const uintptr_t id;
    std::mutex mutex;
    std::condition_variable wake;
    // Set by Signal and cleared by Start, both under mutex; Deliver looks at it before each block
    // and in its final wait.
    bool stop = false;
    std::thread thread; // the stream's; none while stopped
    // True from Start until Deliver is past its last wait, so it can still be true for a moment
    // after Signal has taken the thread away.
    std::atomic<bool> running{false};
    int32_t video[4] = {10, 20, 30, 40};
};

struct State : CallRecorder::CSessionTable<Instance>
{
    std::mutex mutex; // the fields below
    std::vector<Block> script = DefaultScript();
    DEVICE_SDK_LOG_CB log = nullptr;
    CallRecorder::CInjections injections;

    // Unloading the plug-in: no thread may run its code any more.
    ~State();
};

// Lives as long as the plug-in is loaded.
State &TheState()
{
    // Built on the first call, which C++ makes safe between threads; its destructor ends the
    // streams that are left.
    static State state;
    return state;
}

// One value for the whole plug-in, not per instance or thread. A successful call leaves it alone,
// so it means something only right after a failure.
std::atomic<int> g_lastError{0};

using CallRecorder::Args;

// Records the call; false (last error set) when a failure is scripted.
bool Called(const char *operation, const std::string &arguments = std::string())
{
    // Recorded before the injection is looked at, so calls that are made to fail show up in the
    // record too.
    CallRecorder::Record(kId, operation, arguments);
    long code = 0;
    if (TheState().injections.Take(operation, &code)) {
        g_lastError = static_cast<int>(code);
        return false;
    }
    return true;
}

int Fail(int code)
{
    g_lastError = code;
    return -1;
}

std::shared_ptr<Instance> Find(uintptr_t id)
{
    // The shared_ptr keeps the instance alive for the caller even if another thread destroys it
    // meanwhile.
    return TheState().Find(id);
}

std::string Text(const char *text)
{
    // Building a std::string from a null pointer is undefined, so a missing user name or password
    // reaches the login check as empty text.
    return text ? text : "";
}

// "year-month-day hour:minute:second" as the plug-in got them.
std::string TimeText(const SgwAbsTime *t)
{
    if (!t)
        return "null";
    std::ostringstream out;
    // Numbers are not padded: 5 March 2024, 7:00:09 comes out as "2024-3-5 7:0:9".
    out << t->iYear << '-' << t->iMonth << '-' << t->iDay << ' ' << t->iHour << ':' << t->iMinute << ':' << t->iSecond;
    return out.str();
}

std::string StreamArgs(const DeviceStreamParam &p)
{
    // The password that was passed in is not recorded; the constant kSecret stands in its place.
    return Args(CallRecorder::Quote(p.pszDevIp), p.uPort, p.iChannel, p.iStreamType, p.iTcp,
                CallRecorder::Quote(p.pszUserName), CallRecorder::Quote(CallRecorder::kSecret),
                CallRecorder::Quote(p.pszDevIndexCode));
}

// The device's answer to a login; 0 when it lets the stream start.
int Login(const DeviceStreamParam &p)
{
    using DeviceSim::LoginCheck;
    switch (DeviceSim::CDeviceNetwork::Instance().CheckLogin(Text(p.pszDevIp), p.uPort, Text(p.pszUserName),
                                                              Text(p.pszPassword))) {
    case LoginCheck::Ok: return 0;
    case LoginCheck::Unreachable: return DEVPLUGIN_ERR_CONNECT;
    case LoginCheck::NotActivated: return DEVPLUGIN_ERR_NOT_ACTIVATED;
    case LoginCheck::WrongPassword: return DEVPLUGIN_ERR_PASSWORD;
    }
    // Reached only for a value that no case names. Without a default case the compiler can warn
    // when LoginCheck gains a value.
    return DEVPLUGIN_ERR_CONNECT;
}

// The stream's thread: the script, then a wait for the stop.
void Deliver(std::shared_ptr<Instance> in, std::vector<Block> script, DEVICE_DATA_CB callback, void *user)
{
    for (const Block &b : script) {
        {
            // The lock ends before the callback is made, because a callback may stop its own
            // stream and Signal takes this same mutex.
            std::lock_guard<std::mutex> lock(in->mutex);
            if (in->stop)
                break;
        }
        // Exactly the block's bytes, so that reading past them is caught.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[b.bytes.empty() ? 1 : b.bytes.size()]);
        if (!b.bytes.empty())
            std::memcpy(bytes.get(), b.bytes.data(), b.bytes.size());
        // Block and buffer live only for this one callback; a receiver that needs the bytes later
        // must copy them.
        SgwDataBlock block{bytes.get(), static_cast<int32_t>(b.bytes.size())};
        if (callback)
            callback(in->id, b.type, &block, user);
    }
    std::unique_lock<std::mutex> lock(in->mutex);
    // The predicate is tested before sleeping, so a stop that came during the script is not
    // missed.
    in->wake.wait(lock, [&] { return in->stop; });
    in->running = false;
}

int Start(const char *operation, uintptr_t id, const DeviceStreamParam *stream, const std::string &extra,
          DEVICE_DATA_CB callback, void *user)
{
    // Recorded before any argument is checked, so a null stream appears as "null" and an injected
    // failure wins over a bad id.
    if (!Called(operation, Args(id, stream ? StreamArgs(*stream) : std::string("null")) + extra))
        return -1;
    std::shared_ptr<Instance> in = Find(id);
    if (!in || !stream)
        return Fail(DEVPLUGIN_ERR_PARAM);
    if (const int refused = Login(*stream))
        return Fail(refused);
    std::vector<Block> script;
    {
        // Each stream gets its own copy, so a later SetScript or Reset changes only streams
        // started afterwards.
        State &s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        script = s.script;
    }
    std::lock_guard<std::mutex> lock(in->mutex);
    // One stream per instance, live or playback. Testing running as well refuses a restart while a
    // stopped thread is still finishing, for example from within its own callback.
    if (in->running || in->thread.joinable())
        return Fail(DEVPLUGIN_ERR_PARAM);
    // Must come before the thread is launched; a flag left over from the last stop would end the
    // new stream before its first block.
    in->stop = false;
    in->running = true;
    // Launched with the mutex held: Deliver blocks on it before its first block, so in->thread is
    // already set when a callback calls stop. Callbacks may still arrive before the caller sees
    // the 0.
    in->thread = std::thread(Deliver, in, std::move(script), callback, user);
    return 0;
}

// Joins the threads of streams stopped from their own callback (not this one).
void JoinFinished()
{
    TheState().finished.JoinOthers();
}

// Tells the stream to end and hands its thread over.
std::thread Signal(Instance &in)
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        in.stop = true;
        // Moving the thread out lets just one caller have it; a second stop, or a stop of an
        // instance never started, gets an empty thread. Joining has to happen after the unlock,
        // since Deliver needs the mutex to finish.
        thread = std::move(in.thread);
    }
    in.wake.notify_all();
    return thread;
}

// No callback runs once this returns (but when it is called from that very
// callback, whose thread then ends).
void StopInstance(Instance &in)
{
    TheState().finished.Finish(Signal(in));
}

int Stop(const char *operation, uintptr_t id)
{
    // Uses Record and not Called, so injected failures do not apply to stops. Stopping a known
    // instance that is idle also answers 0.
    CallRecorder::Record(kId, operation, Args(id));
    std::shared_ptr<Instance> in = Find(id);
    if (!in)
        return Fail(DEVPLUGIN_ERR_PARAM);
    StopInstance(*in);
    JoinFinished();
    return 0;
}

// A control of a known instance: 0, or -1 with the last error.
int Control(const char *operation, uintptr_t id, const std::string &arguments)
{
    if (!Called(operation, arguments))
        return -1;
    // Only the id is checked; the control's values are recorded and change nothing in the
    // instance.
    return Find(id) ? 0 : Fail(DEVPLUGIN_ERR_PARAM);
}

std::string PlayBackArgs(const DevicePlayBackParam *p)
{
    if (!p)
        return ", null";
    // Starts with a comma because Start appends this text to the arguments it has already joined.
    return ", " + Args(TimeText(p->pBegin), TimeText(p->pEnd), p->iOptionA);
}

} // namespace

State::~State()
{
    // Goes to finished directly, since StopInstance would reach through TheState() for the object
    // being destroyed. The base class, and finished with it, outlives this body.
    for (auto &item : TakeAll())
        finished.Finish(Signal(*item.second));
}

// ---------------------------------------------------------------- plug-in

DEVOBJ_EXPORT int DeviceObject_SetLogCB(DEVICE_SDK_LOG_CB log)
{
    Called("DeviceObject_SetLogCB");
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log = log;
    return 0;
}

DEVOBJ_EXPORT int DeviceObject_Init(const DeviceInitParam *param)
{
    if (!Called("DeviceObject_Init"))
        return -1;
    if (!param)
        return Fail(DEVPLUGIN_ERR_PARAM);
    DEVICE_SDK_LOG_CB log;
    {
        State &s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Copied out so that the callback runs without the lock and may itself call
        // DeviceObject_SetLogCB.
        log = s.log;
    }
    if (log)
        log(0, kId, "device plug-in ready");
    return 0;
}

DEVOBJ_EXPORT int DeviceObject_Fini()
{
    CallRecorder::Record(kId, "DeviceObject_Fini", "");
    // Nothing may call back into a plug-in about to be unloaded.
    for (auto &item : TheState().TakeAll())
        StopInstance(*item.second);
    JoinFinished();
    return 0;
}

DEVOBJ_EXPORT uintptr_t DeviceObject_CreateInstance()
{
    if (!Called("DeviceObject_CreateInstance"))
        return 0;
    JoinFinished();
    // The new id is the answer, so failure is 0 here and not -1.
    return TheState().Add()->id;
}

DEVOBJ_EXPORT int DeviceObject_DestroyInstance(uintptr_t id)
{
    CallRecorder::Record(kId, "DeviceObject_DestroyInstance", Args(id));
    // Taken out of the table before the stop, so that a second destroy of the same id fails with
    // DEVPLUGIN_ERR_PARAM.
    std::shared_ptr<Instance> in = TheState().Take(id);
    if (!in)
        return Fail(DEVPLUGIN_ERR_PARAM);
    StopInstance(*in);
    JoinFinished();
    return 0;
}

DEVOBJ_EXPORT int DeviceObject_SetLocalIP(uintptr_t id, const DeviceLocalAddress *address)
{
    // strnlen stops at the end of the field, so an address that fills it without a terminating
    // zero is not read past.
    const std::string ip =
        address ? std::string(address->szLocalIp, ::strnlen(address->szLocalIp, sizeof(address->szLocalIp))) : "";
    if (!Called("DeviceObject_SetLocalIP",
                Args(id, address ? CallRecorder::Quote(ip) : std::string("null"), address ? address->iEnable : 0)))
        return -1;
    return Find(id) && address ? 0 : Fail(DEVPLUGIN_ERR_PARAM);
}

DEVOBJ_EXPORT int DeviceObject_StartStream(uintptr_t id, const DeviceStreamParam *param, DEVICE_DATA_CB callback,
                                           void *user)
{
    return Start("DeviceObject_StartStream", id, param, "", callback, user);
}

DEVOBJ_EXPORT int DeviceObject_StopStream(uintptr_t id)
{
    return Stop("DeviceObject_StopStream", id);
}

DEVOBJ_EXPORT int DeviceObject_GetVideoParam(uintptr_t id, int32_t *v1, int32_t *v2, int32_t *v3, int32_t *v4)
{
    if (!Called("DeviceObject_GetVideoParam", Args(id)))
        return -1;
    std::shared_ptr<Instance> in = Find(id);
    if (!in || !v1 || !v2 || !v3 || !v4)
        return Fail(DEVPLUGIN_ERR_PARAM);
    // Under the lock the four values come from one SetVideoParam, never a mix of two. On failure
    // the outputs stay untouched.
    std::lock_guard<std::mutex> lock(in->mutex);
    *v1 = in->video[0];
    *v2 = in->video[1];
    *v3 = in->video[2];
    *v4 = in->video[3];
    return 0;
}

DEVOBJ_EXPORT int DeviceObject_SetVideoParam(uintptr_t id, int32_t v1, int32_t v2, int32_t v3, int32_t v4)
{
    if (!Called("DeviceObject_SetVideoParam", Args(id, v1, v2, v3, v4)))
        return -1;
    std::shared_ptr<Instance> in = Find(id);
    if (!in)
        return Fail(DEVPLUGIN_ERR_PARAM);
    std::lock_guard<std::mutex> lock(in->mutex);
    in->video[0] = v1;
    in->video[1] = v2;
    in->video[2] = v3;
    in->video[3] = v4;
    return 0;
}

DEVOBJ_EXPORT int DeviceObject_PTZControl(uintptr_t id, int32_t command, int32_t action, int32_t speed)
{
    return Control("DeviceObject_PTZControl", id, Args(id, command, action, speed));
}

DEVOBJ_EXPORT int DeviceObject_StartPlayBack(uintptr_t id, const DevicePlayBackParam *param, DEVICE_DATA_CB callback,
                                             void *user)
{
    // A null param becomes a null stream, which Start records and refuses. The times only go into
    // the record; the blocks are those of a live stream.
    return Start("DeviceObject_StartPlayBack", id, param ? param->pStream : nullptr, PlayBackArgs(param), callback,
                 user);
}

DEVOBJ_EXPORT int DeviceObject_StopPlayBack(uintptr_t id)
{
    return Stop("DeviceObject_StopPlayBack", id);
}

DEVOBJ_EXPORT int DeviceObject_PauseStream(uintptr_t id)
{
    return Control("DeviceObject_PauseStream", id, Args(id));
}

DEVOBJ_EXPORT int DeviceObject_ResumeStream(uintptr_t id)
{
    return Control("DeviceObject_ResumeStream", id, Args(id));
}

DEVOBJ_EXPORT int DeviceObject_SetStreamScale(uintptr_t id, double scale)
{
    return Control("DeviceObject_SetStreamScale", id, Args(id, scale));
}

DEVOBJ_EXPORT int DeviceObject_SeekStreamByRelTime(uintptr_t id, int32_t first, int32_t second)
{
    return Control("DeviceObject_SeekStreamByRelTime", id, Args(id, first, second));
}

DEVOBJ_EXPORT int DeviceObject_SeekStreamByAbsTime(uintptr_t id, const SgwAbsTime *begin, const SgwAbsTime *end)
{
    // Handled before Control, so a call with a missing time uses up no injected failure.
    if (!begin || !end) {
        CallRecorder::Record(kId, "DeviceObject_SeekStreamByAbsTime", Args(id, TimeText(begin), TimeText(end)));
        return Fail(DEVPLUGIN_ERR_PARAM);
    }
    return Control("DeviceObject_SeekStreamByAbsTime", id, Args(id, TimeText(begin), TimeText(end)));
}

DEVOBJ_EXPORT int DeviceObject_StartPlayBackByReverse(uintptr_t id, const DevicePlayBackParam *param,
                                                      DEVICE_DATA_CB callback, void *user)
{
    return Start("DeviceObject_StartPlayBackByReverse", id, param ? param->pStream : nullptr, PlayBackArgs(param),
                 callback, user);
}

DEVOBJ_EXPORT int DeviceObject_StopPlayBackByReverse(uintptr_t id)
{
    // The three stop calls differ only in the recorded name; each ends whatever stream the
    // instance runs.
    return Stop("DeviceObject_StopPlayBackByReverse", id);
}

DEVOBJ_EXPORT int DeviceObject_GetLastError()
{
    return g_lastError.load();
}

// ---------------------------------------------------------------- test controls

DEVOBJ_EXPORT void DevPluginTest_Reset()
{
    // Instances, running streams, video values and the log callback stay as they are.
    State &s = TheState();
    s.injections.Clear();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = DefaultScript();
    g_lastError = 0;
}

DEVOBJ_EXPORT void DevPluginTest_InjectError(const char *function, int code, int times)
{
    TheState().injections.Inject(function ? function : "", code, times);
}

DEVOBJ_EXPORT void DevPluginTest_SetScript(const DevPluginBlock *blocks, int count)
{
    std::vector<Block> script;
    // Null blocks or a count of 0 or less give an empty script: a stream then delivers nothing and
    // just waits for its stop.
    for (int i = 0; blocks && i < count; ++i) {
        const DevPluginBlock &b = blocks[i];
        Bytes bytes;
        // A block with null data or no positive length stays in the script and is delivered with
        // length 0.
        if (b.data && b.length > 0)
            bytes.assign(b.data, b.data + b.length);
        script.push_back({b.type, std::move(bytes)});
    }
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = std::move(script);
}

DEVOBJ_EXPORT int DevPluginTest_InstanceCount()
{
    return TheState().Count();
}

DEVOBJ_EXPORT int DevPluginTest_RunningCount()
{
    return TheState().RunningCount();
}
