// Four ports on four threads sharing the one device, one of them capturing
// while the others show, through a lost device that then needs a reset.
#include "Barrier.h"
#include "DewarpFixture.h"
#include "PictureFiles.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace dewarptest;
using renderpictures::Text;

// Runs four ports on their own threads through three phases: a working device, a lost one and one
// that needs a reset. The main thread changes the device state only while the workers wait at the
// barrier, and reads their counters only after they have met it again. Each round adds one to
// either shown or refused, so the two sum to the number of rounds. Pictures are read back after
// the first phase from the capture and after the last from the windows.
constexpr int kPorts = 4;
constexpr int kRounds = 4;
constexpr int kPicture = 128;

// One worker's port and results. The main thread fills it before the threads start and takes the
// counters between phases, with exchange(0) so that each phase counts from zero.
struct PortThread {
    DWR_PORT port = 0;
    DWR_HWND window = 0;
    int mode = 0;
    std::vector<uint8_t> frame;
    std::atomic<int> shown{0}, refused{0}, captured{0};
};

using DewarpThreadsTest = DewarpFixture;

TEST_F(DewarpThreadsTest, FourPortsShowAndCaptureThroughADeviceLoss)
{
    TempFolder folder;
    const std::string capture = folder.File("capture.bmp");
    PortThread ports[kPorts];
    const int modes[kPorts] = {0, 1, 4, 0};
    for (int i = 0; i < kPorts; ++i) {
        PortThread &t = ports[i];
        t.mode = modes[i];
        t.port = OpenPort(3);
        // Windows 96 wide at steps of 100 do not overlap, so each port's pixels can be read on
        // their own.
        t.window = Window(96, 72, i * 100, 0);
        t.frame = RampI420(kPicture, kPicture);
        ASSERT_EQ(DWR_AddRegion(t.port, t.window, 0, t.mode), 1);
    }
    // One place more than the workers, for the main thread.
    Barrier barrier(kPorts + 1);
    auto run = [&](PortThread &t, bool captures) {
        for (int round = 0; round < kRounds; ++round) {
            const bool in = DWR_InputFrame(t.port, t.frame.data(), kPicture, kPicture) == 1;
            // The show is tried even when the frame was refused, so a lost device is met on both
            // paths.
            const bool out = DWR_ShowRegion(t.port, 0, t.window) == 1;
            (in && out ? t.shown : t.refused)++;
            if (captures && DWR_CaptureRegion(t.port, 0, capture.c_str(), 1) == 1)
                t.captured++;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kPorts; ++i)
        threads.emplace_back([&, i] {
            PortThread &t = ports[i];
            for (int phase = 0; phase < 3; ++phase) {
                barrier.Wait(); // the main thread has set the device's state
                run(t, i == 0);
                barrier.Wait();
            }
        });

    // Phase 0: all show and port 0 captures.
    barrier.Wait();
    // The first wait lets the workers go and the second returns when the phase is done.
    barrier.Wait();
    for (PortThread &t : ports) {
        EXPECT_EQ(t.shown.exchange(0), kRounds);
        EXPECT_EQ(t.refused.exchange(0), 0);
    }
    EXPECT_EQ(ports[0].captured.exchange(0), kRounds);
    const std::vector<uint8_t> bmp = ReadAll(capture);
    // Rows of 128 * 3 = 384 bytes are a multiple of 4 and need no padding: 54 + 384 * 128 = 49206
    // bytes.
    ASSERT_EQ(bmp.size(), 54u + kPicture * 3 * kPicture);
    // Row 64, column 64 starts at byte 24822. BMP pixels are stored blue first, so the bytes are
    // swapped for Rgb.
    const uint8_t *centre = &bmp[54 + (kPicture / 2) * kPicture * 3 + (kPicture / 2) * 3];
    const Point inCapture = DecodeI420(Rgb{centre[2], centre[1], centre[0]});
    EXPECT_NEAR(inCapture.u, 0.5, 0.02);
    EXPECT_NEAR(inCapture.v, 0.5, 0.02);

    // Phase 1: the device is lost; every frame is refused.
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::Lost);
    barrier.Wait();
    barrier.Wait();
    for (PortThread &t : ports) {
        EXPECT_EQ(t.shown.exchange(0), 0);
        EXPECT_EQ(t.refused.exchange(0), kRounds);
    }
    EXPECT_EQ(ports[0].captured.exchange(0), 0);

    // Phase 2: it needs a reset; one port replaces it, all show again.
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::NotReset);
    barrier.Wait();
    barrier.Wait();
    for (std::thread &t : threads)
        t.join();
    for (PortThread &t : ports) {
        EXPECT_EQ(t.shown.load(), kRounds) << "port of mode " << t.mode;
        EXPECT_EQ(t.refused.load(), 0);
    }
    EXPECT_EQ(ports[0].captured.load(), kRounds);
    // The count includes the first device, so 2 means that the four threads made a single
    // replacement between them.
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 2) << "one new device";
    EXPECT_EQ(d3d9::testing::LiveDevices(), 1);
    // Ports 0 and 3 show the plain picture, whose middle is at pixel 48, 36 of a 96 by 72 window.
    for (int i : {0, 3}) {
        const Point p = DecodeI420(At(ports[i].window, 48, 36));
        EXPECT_NEAR(p.u, 0.5, 0.02) << "port " << i << ": " << Text(At(ports[i].window, 48, 36));
        EXPECT_NEAR(p.v, 0.5, 0.02) << "port " << i;
    }
    const Point view = DecodeI420(At(ports[1].window, 48, 36));
    EXPECT_NEAR(view.u, 0.5, 0.02) << "a view of the middle";
    EXPECT_NEAR(view.v, 0.5, 0.02);
}

} // namespace
