// Four ports on one adapter, each shown from a thread of its own and drawing
// a line through DR_ExtCallD in its callback, through a device loss.
#include "Barrier.h"
#include "RendererFixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace renderpictures;

constexpr int kPorts = 4;
constexpr int kW = 96, kH = 72;

struct PortThread {
    DR_PORT port = 0;
    DR_HWND window = 0;
    int row = 0; // where this port's line goes
    float colour[4] = {0, 0, 0, 1};
    DR_POINTF a = {}, b = {};
};

int32_t LineCallback(uintptr_t user, int32_t, int32_t, void *, int32_t, int32_t)
{
    auto *t = reinterpret_cast<PortThread *>(user);
    const DR_POINTF *pair[] = {&t->a, &t->b};
    EXPECT_EQ(DR_ExtCallD(t->port, 0, reinterpret_cast<uintptr_t>(pair), reinterpret_cast<uintptr_t>(t->colour)), 1);
    return 1;
}

using ThreadsTest = RendererFixture;

TEST_F(ThreadsTest, FourPortsDrawTheirOwnLinesThroughADeviceLoss)
{
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    PortThread threads[kPorts];
    for (int k = 0; k < kPorts; ++k) {
        PortThread &t = threads[k];
        t.port = OpenPort(0x1, 1);
        t.window = Window(200 * k, 100, kW, kH);
        t.row = 10 + 15 * k;
        // Colours no quadrant of the frame shows.
        const float colours[kPorts][3] = {{1, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 0}};
        for (int c = 0; c < 3; ++c)
            t.colour[c] = colours[k][c];
        t.a = DR_POINTF{5.0f, static_cast<float>(t.row)};
        t.b = DR_POINTF{90.0f, static_cast<float>(t.row)};
        ASSERT_EQ(DR_SetRegionDrawCallback(t.port, 0, 0, LineCallback, reinterpret_cast<uintptr_t>(&t)), 1);
    }

    Barrier barrier(kPorts + 1);
    std::vector<std::thread> workers;
    for (int k = 0; k < kPorts; ++k) {
        workers.emplace_back([&, k] {
            PortThread &t = threads[k];
            // Every show after the first frame succeeds.
            EXPECT_EQ(DR_InputFrame(t.port, frame.data(), kW, kH, nullptr), 1);
            DR_ShowRegion(t.port, 0, t.window);
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(DR_InputFrame(t.port, frame.data(), kW, kH, nullptr), 1);
                EXPECT_EQ(DR_ShowRegion(t.port, 0, t.window), 1);
            }
            barrier.Wait(); // the device is lost
            barrier.Wait();
            EXPECT_EQ(DR_InputFrame(t.port, frame.data(), kW, kH, nullptr), 0);
            EXPECT_EQ(DR_ShowRegion(t.port, 0, t.window), 0);
            barrier.Wait(); // and now waits for a reset
            barrier.Wait();
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(DR_InputFrame(t.port, frame.data(), kW, kH, nullptr), 1);
                EXPECT_EQ(DR_ShowRegion(t.port, 0, t.window), 1);
            }
        });
    }
    barrier.Wait();
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::Lost);
    barrier.Wait();
    barrier.Wait();
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::NotReset);
    barrier.Wait();
    for (std::thread &w : workers)
        w.join();

    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 2) << "one device, then one new one";
    EXPECT_EQ(d3d9::testing::LiveDevices(), 1);
    for (int k = 0; k < kPorts; ++k) {
        SCOPED_TRACE("port " + std::to_string(k));
        int w = 0;
        const std::vector<uint32_t> px = Pixels(threads[k].window, &w);
        const Rgb own = {threads[k].colour[0] ? 255 : 0, threads[k].colour[1] ? 255 : 0, threads[k].colour[2] ? 255 : 0};
        for (int j = 0; j < kPorts; ++j) {
            const Rgb at = Pixel(px[threads[j].row * w + 60]);
            if (j == k)
                EXPECT_TRUE(Near(at, own, 0)) << Text(at);
            else // the frame, not another port's line
                EXPECT_TRUE(Near(at, ExpectedDevice(QuadrantOf(60, threads[j].row, kW, kH), Layout::YV12), 2))
                    << "row of port " << j << ": " << Text(at);
        }
    }
}

} // namespace

namespace {

// A YV12 frame of one colour.
std::vector<uint8_t> Uniform(Rgb colour, int w, int h)
{
    const Yuv c = ToYuv(colour);
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2, c.u);
    std::fill(f.begin(), f.begin() + w * h, c.y);
    std::fill(f.begin() + w * h, f.begin() + w * h * 5 / 4, c.v);
    return f;
}

TEST_F(ThreadsTest, DirectDrawPortsSharingAPrimarySurfaceDrawOnlyIntoTheirOwnWindows)
{
    constexpr int kThreads = 3;
    const Rgb colours[kThreads] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
    DR_PORT ports[kThreads];
    DR_HWND windows[kThreads];
    std::vector<std::thread> workers;
    Barrier start(kThreads);
    for (int k = 0; k < kThreads; ++k) {
        // At one place on the screen, so that a blit through another
        // port's clipper window would land in that window; tall enough that
        // each show waits for the scan line to pass.
        windows[k] = Window(0, 0, 160, 300);
        workers.emplace_back([&, k] {
            start.Wait(); // the device list is built while they race
            const DR_PORT h = DR_CreatePort();
            ports[k] = h;
            EXPECT_EQ(DR_InitPort(h, 0x1, 2, 0), 1);
            EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1);
            const std::vector<uint8_t> frame = Uniform(colours[k], 64, 48);
            for (int i = 0; i < 40; ++i) {
                EXPECT_EQ(DR_InputFrame(h, frame.data(), 64, 48, nullptr), 1);
                EXPECT_EQ(DR_ShowRegion(h, 0, windows[k]), 1);
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    m_ports.assign(ports, ports + kThreads);
    EXPECT_EQ(Calls("DirectDraw", "DirectDrawCreateEx"), 2) << "one device list: enumerated once, opened once";
    for (int k = 0; k < kThreads; ++k) {
        int bad = 0;
        for (uint32_t p : Pixels(windows[k]))
            bad += !Near(Pixel(p), DeviceRgb(ToYuv(colours[k])), 2);
        EXPECT_EQ(bad, 0) << "window " << k;
    }
}

} // namespace
