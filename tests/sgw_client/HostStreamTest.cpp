// A live stream through libsgw_client.so loaded as a host loads it: the
// library finds its run-time libraries in its own folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FakeGateway.h"
#include "FakeStreamServer.h"
#include "callrecorder/CallRecorder.h"
#include "sgw_client.h"

namespace {

// The blocks OnData has received, as type and bytes in order of arrival. The mutex guards the
// vector, and the test waits on the condition variable. The library gets this object's address as
// a plain number, so the object has to live until the stream is stopped.
struct Received
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> blocks;
};

void OnData(int type, const uint8_t *data, int length, uintptr_t user)
{
    Received *r = reinterpret_cast<Received *>(user);
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        // Built from pointer and length, so a block may contain zero bytes without being cut
        // short.
        r->blocks.push_back({type, std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(length))});
    }
    // Notified after the lock is released, so that the woken test does not run straight into a
    // held mutex.
    r->cv.notify_all();
}

// Looks up an exported function and casts it to Fn. Only the name is checked: the signature given
// by the caller has to match sgw_client.h, and a missing name records a failure but still returns
// null.
template <typename Fn>
Fn Entry(void *lib, const char *name)
{
    void *sym = ::dlsym(lib, name);
    EXPECT_NE(nullptr, sym) << name;
    return reinterpret_cast<Fn>(sym);
}

} // namespace

TEST(SgwHost, StreamsThroughTheLoadedLibrary)
{
    fakes::FakeGateway gw;
    fakes::FakeStreamServer vtdu;
    ASSERT_TRUE(gw.Ok() && vtdu.Ok());
    gw.Configure([&](fakes::GatewayConfig &c) {
        // The stream server picks its port first; the gateway's configuration then carries it,
        // which is why both fakes must be up by now.
        c.vtduPort = vtdu.Port();
        fakes::FakeDevice d;
        d.indexCode = "D1";
        d.addr = "10.0.0.5";
        fakes::FakeChannel ch;
        ch.indexCode = "CAM1";
        ch.streamTransform = 4;
        ch.sgwTransmitStream = 1;
        d.channels = {ch};
        c.devices = {d};
    });
    // Cleared before the library is loaded, so the calls examined at the end belong to this run.
    CallRecorder::Clear();

    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of the stream.
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the entry points are
    // fetched by name.
    void *lib = ::dlopen(SGW_CLIENT_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << ::dlerror();
    auto init = Entry<int (*)()>(lib, "SGW_Init");
    auto fini = Entry<int (*)()>(lib, "SGW_Fini");
    auto login = Entry<int (*)(const SgwLoginInfo *, SgwLoginResult *)>(lib, "SGW_Login");
    auto start = Entry<int (*)(int, const SgwStreamRequest *)>(lib, "SGW_StartStream");
    auto stop = Entry<int (*)(int, int)>(lib, "SGW_StopStream");
    ASSERT_EQ(0, init());

    SgwLoginInfo info;
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.szTgwIp, "127.0.0.1");
    std::strcpy(info.szUserName, "admin");
    std::strcpy(info.szPassword, "12345");
    info.iTgwPort = gw.Port();
    const int session = login(&info, nullptr);
    ASSERT_GE(session, 0);

    Received received;
    SgwStreamRequest request;
    std::memset(&request, 0, sizeof(request));
    std::strcpy(request.szCameraIndexCode, "CAM1");
    request.hPlayWnd = 8;
    request.cb.pfnData = OnData;
    request.uUser = reinterpret_cast<uintptr_t>(&received);
    const int handle = start(session, &request);
    ASSERT_GE(handle, 0);
    {
        std::unique_lock<std::mutex> lock(received.mutex);
        // The condition is tested under the lock before any waiting, so blocks that came earlier
        // count too. Four are needed because index 3 is read below: the header at 0, then three
        // more blocks, the last being "frame-3".
        ASSERT_TRUE(received.cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return received.blocks.size() >= 4; }));
        EXPECT_EQ(fakes::FakeStreamServer::DefaultHeader(), received.blocks[0].second);
        EXPECT_EQ("frame-3", received.blocks[3].second);
    }
    // The stream is stopped before the library is finished, and both come before the unloading,
    // after which the function pointers are invalid.
    EXPECT_EQ(0, stop(session, handle));
    EXPECT_EQ(0, fini());
    ::dlclose(lib);

    std::vector<std::string> ops;
    for (const CallRecorder::Call &c : CallRecorder::Calls())
        ops.push_back(c.component + " " + c.operation);
    // Only the presence of each call is checked, not its order or how often it was made.
    for (const char *op : {"tapline Tapline_InitLib", "sgw_player SPLAY_Init", "orra DeviceObject_Init",
                           "tapline Tapline_StartStream", "sgw_player SPLAY_OpenStream", "tapline Tapline_StopStream",
                           "sgw_player SPLAY_FreePlayHandle", "tapline Tapline_FiniLib", "orra DeviceObject_Fini"})
        EXPECT_NE(ops.end(), std::find(ops.begin(), ops.end(), op)) << op;
}
