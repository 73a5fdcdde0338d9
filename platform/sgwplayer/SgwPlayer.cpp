// Play library stand-in: play ports that keep what they were given (stream
// header, buffer size, window, data blocks and bytes) instead of decoding.
#include "play_sdk_interface.h"
#include "sgwplayer/SgwPlayerTest.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"

// Keeps a table of play ports and notes on each what the caller did with it. A call records itself
// first and, when a failure is scripted, answers with that before touching the table; otherwise it
// works on its port under the one State mutex. A port is taken with SPLAY_GetPlayHandle, opened
// with a stream header, then played, stopped and freed. The test controls read the same table.
#define SPLAY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *kComponent = "sgw_player";
// Ports are numbered 0 to 63.
constexpr int kPorts = 64;

struct State
{
    std::mutex mutex;
    // A port is taken exactly while its number is a key here.
    std::map<int, SplayPortInfo> ports;
    CallRecorder::CInjections injections;
};

// Lives as long as the library is loaded.
State &TheState()
{
    static State state;
    return state;
}

using CallRecorder::Args;

// Records the call; true with the code when a failure is scripted for it.
bool Called(const char *operation, const std::string &arguments, long *code)
{
    CallRecorder::Record(kComponent, operation, arguments);
    return TheState().injections.Take(operation, code);
}

} // namespace

SPLAY_EXPORT int SPLAY_Init()
{
    long code = 0;
    return Called("SPLAY_Init", "", &code) ? static_cast<int>(code) : 0;
}

SPLAY_EXPORT int SPLAY_Fini()
{
    long code = 0;
    // A scripted failure returns before the clear, so the ports stay taken.
    if (Called("SPLAY_Fini", "", &code))
        return static_cast<int>(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ports.clear();
    return 0;
}

SPLAY_EXPORT int SPLAY_GetPlayHandle(const char *kind)
{
    long code = 0;
    // The scripted code is dropped, since a number of 0 or more would look like a port.
    if (Called("SPLAY_GetPlayHandle", CallRecorder::Quote(kind), &code))
        return -1;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The lowest free number wins: with 0, 1 and 2 taken and 1 freed, the next call answers 1.
    for (int port = 0; port < kPorts; ++port) {
        if (s.ports.count(port))
            continue;
        SplayPortInfo info;
        // Zeroing marks the port as neither opened nor playing, and ends kind with a zero, because
        // strncpy below writes at most 15 of its 16 bytes.
        std::memset(&info, 0, sizeof(info));
        if (kind)
            std::strncpy(info.kind, kind, sizeof(info.kind) - 1);
        s.ports[port] = info;
        return port;
    }
    return -1;
}

SPLAY_EXPORT int SPLAY_FreePlayHandle(int port)
{
    long code = 0;
    if (Called("SPLAY_FreePlayHandle", Args(port), &code))
        return static_cast<int>(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // erase gives the number of entries removed, so freeing a port twice answers -1 the second
    // time. A port may be freed while it is playing.
    return s.ports.erase(port) ? 0 : -1;
}

#ifndef SPLAY_WITHOUT_OPEN_STREAM
// A build with SPLAY_WITHOUT_OPEN_STREAM lacks this function, so no port there can be opened and
// SPLAY_Play refuses unless an answer is scripted.
SPLAY_EXPORT int SPLAY_OpenStream(int port, const uint8_t *header, int length, int bufferSize, int reserved)
{
    long code = 0;
    if (Called("SPLAY_OpenStream", Args(port, length, bufferSize, reserved), &code))
        return static_cast<int>(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.ports.find(port);
    // A port opens once. SPLAY_Stop does not clear opened, so a new header needs the port freed
    // and taken again.
    if (it == s.ports.end() || !header || length <= 0 || bufferSize <= 0 || it->second.opened)
        return -1;
    SplayPortInfo &info = it->second;
    // At most 1024 bytes are kept, while headerLength holds the length as given: a header of 1500
    // bytes stores 1024 and reports 1500.
    std::memcpy(info.header, header, std::min<size_t>(static_cast<size_t>(length), sizeof(info.header)));
    info.headerLength = length;
    info.bufferSize = bufferSize;
    info.opened = 1;
    return 0;
}
#endif

SPLAY_EXPORT int SPLAY_InputStreamData(int port, const uint8_t *data, int64_t length)
{
    long code = 0;
    if (Called("SPLAY_InputStreamData", Args(port, length), &code))
        return static_cast<int>(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.ports.find(port);
    // Null data is accepted with length 0; that call counts as a block and adds no bytes. The port
    // need not be opened or playing.
    if (it == s.ports.end() || (!data && length > 0) || length < 0)
        return -1;
    // Touch every byte, as a decoder would.
    unsigned sum = 0;
    for (int64_t i = 0; i < length; ++i)
        sum += data[i];
    (void)sum;
    ++it->second.blocks;
    it->second.bytes += length;
    return 0;
}

SPLAY_EXPORT int SPLAY_Play(int port, uintptr_t window)
{
    long code = 0;
    if (Called("SPLAY_Play", Args(port, window), &code))
        return static_cast<int>(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.ports.find(port);
    // Nothing is played without an open stream.
    if (it == s.ports.end() || !it->second.opened)
        return -1;
    // Playing again is allowed and just replaces the window.
    it->second.window = window;
    it->second.playing = 1;
    return 0;
}

SPLAY_EXPORT int SPLAY_Stop(int port)
{
    long code = 0;
    if (Called("SPLAY_Stop", Args(port), &code))
        return static_cast<int>(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.ports.find(port);
    if (it == s.ports.end())
        return -1;
    // The header, window and opened flag remain, so SPLAY_Play can resume without another open.
    it->second.playing = 0;
    return 0;
}

// ---------------------------------------------------------------- test controls

SPLAY_EXPORT void SplayTest_Reset()
{
    // Only the injections go; taken ports and their counts remain.
    TheState().injections.Clear();
}

SPLAY_EXPORT void SplayTest_InjectError(const char *function, long code, int times)
{
    TheState().injections.Inject(function ? function : "", code, times);
}

SPLAY_EXPORT int SplayTest_GetPort(int port, SplayPortInfo *info)
{
    // The record is copied out under the lock, so the caller gets a consistent snapshot that later
    // calls do not change.
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.ports.find(port);
    if (it == s.ports.end() || !info)
        return -1;
    *info = it->second;
    return 0;
}

SPLAY_EXPORT int SplayTest_PortCount()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.ports.size());
}
