/*
 * Puts a C interface and a set of test hooks in front of one server per process. All of them share
 * a single Control: PS_Init stores the port, PS_Start builds the server thread from it, and
 * PS_Stop or PS_Release ends that thread. Hooks that send or drop go through OnServer to the
 * server's own thread, while hooks that script or read back results talk straight to the store.
 * The store belongs to Control and not to the thread, so what was received outlives a stop and a
 * new start.
 */
#include "PatchService.h"
#include "PatchServiceTest.h"

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <mutex>

#include "PatchServer.h"
#include "PatchServerConfig.h"
#include "PatchStore.h"
#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "zezoz/FileUtil.h"

using patchservice::CPatchServer;
using patchservice::CPatchStore;
using patchservice::CServerThread;

namespace {

constexpr const char *kComponent = "PatchService";

// The exports' state. The control mutex serialises the exports and the test
// hooks that reach into the server thread; the server thread itself never
// takes it.
struct Control
{
    std::mutex mutex;
    bool initialised = false;
    unsigned short port = 0;
    std::unique_ptr<CServerThread> thread;
    // Atomic because PS_GetLastError reads it without the control mutex.
    std::atomic<int> lastError{PS_OK};
    CallRecorder::CInjections injections;
    CPatchStore store;
};

Control &TheControl()
{
    // Allocated once and never deleted: no destructor runs at process exit, so the state stays
    // usable for code that still runs then.
    static Control *control = new Control;
    return *control;
}

int Finish(Control &c, int code)
{
    c.lastError.store(code);
    return code;
}

// Ends the server thread; the control mutex is held.
void StopLocked(Control &c)
{
    // Stop joins the thread, so nothing runs on the object any more when it is destroyed. The
    // caller waits here with the control mutex held, which would deadlock if work on the server
    // thread took that mutex.
    if (c.thread)
        c.thread->Stop();
    c.thread.reset();
}

// Runs work on the server's thread and waits for it; 0 when nothing runs.
int OnServer(const std::function<int(CPatchServer &)> &work)
{
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The mutex stays held during the call, so no PS_Stop can destroy the thread under it. For the
    // same reason work must not call anything that locks the control mutex.
    return c.thread ? c.thread->Call(work) : 0;
}

// The message is built once on the calling thread, so every connection gets the same text with the
// same sequence.
int Post(fwagent::CommandType command, const std::shared_ptr<fwagent::IMessageBody> &body)
{
    const std::string text = patchservice::CPatchSession::BuildPost(command, body);
    return OnServer([&](CPatchServer &server) { return server.Broadcast(text, false); });
}

} // namespace

extern "C" {

// An injected result returns before the file is read. A failed read changes only the last error:
// an earlier port and the initialised flag stay. With the server running, a new port takes effect
// at the next PS_Start, since the thread was given its own when it was made.
int PS_Init(void)
{
    CallRecorder::Record(kComponent, "PS_Init");
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    long injected = 0;
    if (c.injections.Take("PS_Init", &injected))
        return Finish(c, static_cast<int>(injected));
    unsigned short port = 0;
    const int code =
        patchservice::ReadServerConfig(Zezoz::FileUtil::GetCurExeDirUtf8() + patchservice::kConfigFileName, port);
    if (code == PS_OK) {
        c.initialised = true;
        c.port = port;
    }
    return Finish(c, code);
}

int PS_Release(void)
{
    CallRecorder::Record(kComponent, "PS_Release");
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    StopLocked(c);
    c.initialised = false;
    c.port = 0;
    return PS_OK;
}

// The checks run in a fixed order and the first that fails decides the code.
int PS_Start(void)
{
    CallRecorder::Record(kComponent, "PS_Start");
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    long injected = 0;
    if (c.injections.Take("PS_Start", &injected))
        return Finish(c, static_cast<int>(injected));
    if (!c.initialised)
        return Finish(c, PS_ERR_NOT_INITIALISED);
    if (c.thread)
        return Finish(c, PS_ERR_ALREADY_RUNNING);
    if (QCoreApplication::instance() == nullptr)
        return Finish(c, PS_ERR_NO_APPLICATION);
    auto thread = std::make_unique<CServerThread>(c.store, c.port);
    if (!thread->Start())
        return Finish(c, PS_ERR_LISTEN);
    // Stored only after Start succeeded, so a non-null thread means a server that got to
    // listening. After a failure the local object is destroyed and PS_Start can be tried again.
    c.thread = std::move(thread);
    return Finish(c, PS_OK);
}

int PS_Stop(void)
{
    CallRecorder::Record(kComponent, "PS_Stop");
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    StopLocked(c);
    return PS_OK;
}

// Takes no lock, so it answers at once even while another thread waits inside PS_Start or PS_Stop.
int PS_GetLastError(void)
{
    CallRecorder::Record(kComponent, "PS_GetLastError");
    return TheControl().lastError.load();
}

} // extern "C"

namespace PatchServiceTest {

// Leaves a running server, the configured port and the last error as they are.
void Reset()
{
    Control &c = TheControl();
    c.injections.Clear();
    c.store.Reset();
}

void InjectResult(const std::string &operation, int code, int times)
{
    TheControl().injections.Inject(operation, code, times);
}

std::vector<Device> Devices()
{
    return TheControl().store.Devices();
}

std::vector<std::string> DeletedGuids()
{
    return TheControl().store.DeletedGuids();
}

std::vector<fwagent::DevUpdateReq> UpdateRequests()
{
    return TheControl().store.UpdateRequests();
}

std::vector<KeyExchange> KeyExchanges()
{
    return TheControl().store.KeyExchanges();
}

std::vector<Refusal> Refusals()
{
    return TheControl().store.Refusals();
}

std::vector<DeviceReport> DeviceReports()
{
    return TheControl().store.DeviceReports();
}

int ConnectionCount()
{
    return TheControl().store.Connections().load();
}

unsigned short ConfiguredPort()
{
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.port;
}

// Can differ from ConfiguredPort when PS_Init read another port after the server had started.
unsigned short ListeningPort()
{
    Control &c = TheControl();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.thread ? c.thread->Port() : 0;
}

void ScriptKeyAnswer(int errorModule, int errorCode)
{
    fwagent::ResponseStatus status;
    status.ErrorModule = errorModule;
    status.ErrorCode = errorCode;
    TheControl().store.ScriptKeyAnswer(status);
}

void ScriptReportError(const std::string &command, int errorModule, int errorCode)
{
    fwagent::ResponseStatus status;
    status.ErrorModule = errorModule;
    status.ErrorCode = errorCode;
    TheControl().store.ScriptReportError(fwagent::CommandTypeFromText(command), status);
}

void ScriptDropAfterReport()
{
    TheControl().store.ScriptDropAfterReport();
}

// The body is copied because the message takes shared ownership of it; the caller's object is not
// referred to afterwards.
int PostDeviceNeedUpdate(const fwagent::DeviceUpdateInfosPost &body)
{
    return Post(fwagent::kNotifyDeviceNeedUpdate, std::make_shared<fwagent::DeviceUpdateInfosPost>(body));
}

int PostUpdateStatus(const fwagent::NotifyDevUpdateStates &body)
{
    return Post(fwagent::kNotifyDeviceUpdateStatus, std::make_shared<fwagent::NotifyDevUpdateStates>(body));
}

int SendRawText(const std::string &text)
{
    return OnServer([&](CPatchServer &server) { return server.Broadcast(text, false); });
}

int SendRawBinary(const std::string &bytes)
{
    return OnServer([&](CPatchServer &server) { return server.Broadcast(bytes, true); });
}

int DropConnections()
{
    return OnServer([](CPatchServer &server) { return server.DropAll(); });
}

void SetMaxMessageSize(size_t size)
{
    TheControl().store.SetMaxMessageSize(size);
}

} // namespace PatchServiceTest
