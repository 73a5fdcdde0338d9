#pragma once
// A started library whose run-time libraries are the stand-ins beside
// libsgw_client.so (or a folder a test lays out), a fake gateway with a
// camera network, its stream server on the login's "VtduPort", a simulated
// device network for the device plug-ins, and a host that collects what
// its callbacks get.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "FakeStreamServer.h"
#include "GatewayFixture.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "play_sdk/play_plugin_mgr.h"
#include "sgw_client_preview.h"

namespace sgwtest {

using Strings = std::vector<std::string>;

// The folder of libsgw_client.so and its run-time libraries.
inline std::string LibDir()
{
    return SGW_LIB_DIR "/";
}

// A stand-in library as the gateway client loaded it: its test controls,
// looked up by name. Empty while the file is not loaded.
class StandIn
{
public:
    explicit StandIn(const std::string &path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~StandIn()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    template <typename Fn>
    Fn Get(const char *name) const
    {
        void *sym = m_handle ? ::dlsym(m_handle, name) : nullptr;
        EXPECT_NE(nullptr, sym) << name;
        return reinterpret_cast<Fn>(sym);
    }

private:
    void *m_handle;
};

// One block as a host callback got it.
struct HostBlock
{
    int type;
    std::string bytes;
    uintptr_t session; // extended callback only
};

// What the host's callbacks got; the user value is the sink.
class HostSink
{
public:
    static void Plain(int type, const uint8_t *data, int length, uintptr_t user)
    {
        reinterpret_cast<HostSink *>(user)->Add(false, HostBlock{type, Bytes(data, length), 0});
    }
    static void Ex(uintptr_t session, int type, const SgwDataBlock *block, uintptr_t user)
    {
        reinterpret_cast<HostSink *>(user)->Add(true, HostBlock{type, Bytes(block->pData, block->iLength), session});
    }
    static void Message(uintptr_t session, int message, uintptr_t user)
    {
        HostSink *sink = reinterpret_cast<HostSink *>(user);
        {
            std::lock_guard<std::mutex> lock(sink->m_mutex);
            sink->m_messages.push_back({session, message});
        }
        sink->m_cv.notify_all();
    }

    uintptr_t User() { return reinterpret_cast<uintptr_t>(this); }

    std::vector<HostBlock> Plain()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_plain;
    }
    std::vector<HostBlock> Ex()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ex;
    }
    std::vector<std::pair<uintptr_t, int>> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // Waits until the plain (or extended) callback got at least n blocks.
    bool WaitFor(size_t n, bool ex = false)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs),
                             [&] { return (ex ? m_ex.size() : m_plain.size()) >= n; });
    }
    bool WaitForMessage()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return !m_messages.empty(); });
    }

private:
    static std::string Bytes(const uint8_t *data, int length)
    {
        return data && length > 0 ? std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(length))
                                   : std::string();
    }
    void Add(bool ex, HostBlock block)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            (ex ? m_ex : m_plain).push_back(std::move(block));
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<HostBlock> m_plain;
    std::vector<HostBlock> m_ex;
    std::vector<std::pair<uintptr_t, int>> m_messages;
};

// The calls of one component as "operation(arguments)".
inline std::vector<std::string> CallsOf(const std::string &component)
{
    std::vector<std::string> out;
    for (const CallRecorder::Call &c : CallRecorder::Calls(component))
        out.push_back(c.operation + "(" + c.arguments + ")");
    return out;
}

// A recorded call's arguments after its first one (the session or instance).
inline std::string AfterInstance(const std::string &call)
{
    const size_t comma = call.find(", ");
    return comma == std::string::npos ? std::string() : call.substr(comma + 2);
}

// The operations of one component, in order.
inline std::vector<std::string> OperationsOf(const std::string &component)
{
    std::vector<std::string> out;
    for (const CallRecorder::Call &c : CallRecorder::Calls(component))
        out.push_back(c.operation);
    return out;
}

// The recorder's sequence number of the first call of that operation (0 when
// none).
inline uint64_t SequenceOf(const std::string &component, const std::string &operation)
{
    for (const CallRecorder::Call &c : CallRecorder::Calls(component))
        if (c.operation == operation)
            return c.sequence;
    return 0;
}

// The simulated device behind the gateway's devices: 10.0.0.5:8000 and
// 10.0.0.6:8000, admin / 12345.
inline DeviceSim::Device SimDevice(const std::string &serial, const std::string &address)
{
    DeviceSim::Device d = talvix::test::SimDevice(
        serial, serial == "SIM1" ? "00:11:22:33:44:01" : "00:11:22:33:44:02", address, "12345");
    d.name = serial;
    d.type = DeviceSim::DeviceType::Encoder;
    d.channels.push_back(DeviceSim::Channel{1, true, "ch1"});
    return d;
}

class StreamFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        CPlaySDKMgr::SetLibraryFolderForTest(Folder());
        CallRecorder::Clear();
        {
            // A staged local address outlives a stop; each test starts without.
            std::lock_guard<std::mutex> lock(sgw::State().localIpMutex);
            sgw::State().stagedLocalIpSet = false;
        }
        ASSERT_TRUE(m_vtdu.Ok());
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetDevices(
            {SimDevice("SIM1", "10.0.0.5"), SimDevice("SIM2", "10.0.0.6")}));
        GatewayFixture::SetUp();
        const uint16_t vtduPort = m_vtdu.Port();
        Gw().Configure([vtduPort](fakes::GatewayConfig &c) {
            c.vtduPort = vtduPort;
            c.devices = {GwDevice("D1", "10.0.0.5", 20001, {GwChannel("CAM1", 1, 1), GwChannel("CAM2", 2, 0)}),
                         GwDevice("D2", "10.0.0.6", 100, {GwChannel("CAM3", 1, 0)})};
        });
    }
    void TearDown() override
    {
        GatewayFixture::TearDown();
        CPlaySDKMgr::SetLibraryFolderForTest(std::string());
    }

    // The folder the libraries are loaded from; tests may lay out their own.
    virtual std::string Folder() const { return LibDir(); }

    static fakes::FakeChannel GwChannel(const std::string &code, int num, int transmitted)
    {
        fakes::FakeChannel c;
        c.indexCode = code;
        c.num = num;
        c.name = code;
        c.streamTransform = 4; // RTP-packed data
        c.sgwTransmitStream = transmitted;
        return c;
    }
    static fakes::FakeDevice GwDevice(const std::string &code, const std::string &addr, int type,
                                      std::vector<fakes::FakeChannel> channels)
    {
        fakes::FakeDevice d;
        d.indexCode = code;
        d.name = code;
        d.groupId = "G1";
        d.addr = addr;
        d.port = 8000;
        d.user = "admin";
        d.password = "12345";
        d.type = type;
        d.regType = 1;
        d.channels = std::move(channels);
        return d;
    }

    SgwStreamRequest Request(const std::string &camera, uintptr_t window = 0)
    {
        SgwStreamRequest r;
        std::memset(&r, 0, sizeof(r));
        SetText(r.szCameraIndexCode, camera);
        r.hPlayWnd = window;
        r.cb.pfnData = HostSink::Plain;
        r.pfnMessage = HostSink::Message;
        r.uUser = m_sink.User();
        return r;
    }

    SgwDeviceStreamRequest DeviceRequest(const std::string &addr, int type, uintptr_t window = 0)
    {
        SgwDeviceStreamRequest r;
        std::memset(&r, 0, sizeof(r));
        SetText(r.szDevIp, addr);
        r.iDevPort = 8000;
        r.iChannel = 1;
        SetText(r.szUserName, "admin");
        SetText(r.szPassword, "12345");
        SetText(r.szDevIndexCode, "DEV-" + addr);
        r.iDevType = type;
        r.hPlayWnd = window;
        r.cb.pfnData = HostSink::Plain;
        r.uUser = m_sink.User();
        return r;
    }

    // The stream server's URL prefix of this gateway.
    std::string Rtsp() const
    {
        return "rtsp://127.0.0.1:" + std::to_string(m_vtdu.Port()) + "/";
    }
    std::string Gateway() const { return "127.0.0.1:" + std::to_string(m_gw->Port()); }

    std::string Tapline() const { return Folder() + kTaplineFile; }
    std::string Player() const { return Folder() + kPlayLibFile; }
    std::string Plugin(const std::string &id) const { return Folder() + "plugins/" + id + "/lib" + id + ".so"; }

    fakes::FakeStreamServer m_vtdu;
    HostSink m_sink;
};

} // namespace sgwtest
