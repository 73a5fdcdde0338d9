/*
 * Gives renderer tests a clean set of simulated monitors, windows and devices, and checks
 * afterwards that the ports gave back what they took. A test opens ports with OpenPort, makes a
 * window, passes a frame and shows it, then reads the window's pixels or counts the recorded
 * calls. The ports are remembered in m_ports, which TearDown empties before it looks for devices
 * and surfaces left alive. The simulated state is shared by the whole process, so it is reset
 * around each test.
 */
#pragma once
// Ports with the real renderers over the Direct3D, DirectDraw and GDI
// stand-ins, windows to show into, and reading the pictures back.
#include "DisplayRender/D3DShared.h"
#include "DisplayRender/DisplayRender.h"
#include "RenderPictures.h"
#include "callrecorder/CallRecorder.h"
#include "d3d9/d3d9.h"
#include "ddraw/ddraw.h"
#include "winshim/Desktop.h"
#include "winshim/Module.h"
#include "winshim/SysInfo.h"
#include "winshim/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RendererFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        winshim::testing::ResetMonitors(1920, 1080);
        CallRecorder::Clear();
    }

    void TearDown() override
    {
        // The ports go first, because the live counts below are meant to show what is left once no
        // port remains. A test that destroys a port itself must also take it out of m_ports, or it
        // is destroyed a second time here.
        for (DR_PORT h : m_ports)
            DR_DestroyPort(h);
        m_ports.clear();
        EXPECT_EQ(d3d9::testing::LiveDevices(), 0) << "every device goes with the last port";
        EXPECT_EQ(ddraw::testing::LiveSurfaces(), 0);
        CD3DShared::Instance().ForgetLibraryForTests();
        d3d9::testing::Reset();
        ddraw::testing::Reset();
        winshim::testing::ShowAllLibraries();
        winshim::testing::SetSecureDesktopActive(false);
        winshim::testing::ResetSystemVersion();
        winshim::testing::ResetWindows();
        winshim::testing::ResetMonitors();
    }

    // A port of the renderer type with region 0.
    DR_PORT OpenPort(uint32_t flags, int32_t type, int32_t expectInit = 1)
    {
        const DR_PORT h = DR_CreatePort();
        EXPECT_NE(h, 0u);
        // Remembered before DR_InitPort, so that a port whose initialisation fails, as expectInit
        // allows, is still destroyed in TearDown.
        m_ports.push_back(h);
        EXPECT_EQ(DR_InitPort(h, flags, type, 0), expectInit);
        EXPECT_EQ(DR_CreateRegion(h, 0, 0), 1);
        return h;
    }

    static std::vector<winshim::HMONITOR> MonitorsNow()
    {
        std::vector<winshim::HMONITOR> out;
        // The callback is a plain function pointer, so the lambda cannot capture; the vector
        // travels through the LPARAM instead. Returning 1 keeps the enumeration going.
        winshim::EnumDisplayMonitors(
            nullptr, nullptr,
            [](winshim::HMONITOR m, winshim::HDC, winshim::RECT *, winshim::LPARAM data) -> winshim::BOOL {
                reinterpret_cast<std::vector<winshim::HMONITOR> *>(data)->push_back(m);
                return 1;
            },
            reinterpret_cast<winshim::LPARAM>(&out));
        return out;
    }

    // Every monitor's DirectDraw device without YUV surfaces, at a colour
    // depth (the frames are converted in software).
    static void RgbDevices(int bits)
    {
        std::vector<ddraw::testing::DeviceEntry> devices;
        int place = 0;
        for (winshim::HMONITOR m : MonitorsNow()) {
            ddraw::testing::DeviceEntry d = ddraw::testing::MonitorDevice(m, place++);
            // With no FourCC formats listed the device offers no YUV surface, which leaves the
            // software conversion.
            d.fourCCs.clear();
            d.bitsPerPixel = bits;
            devices.push_back(d);
        }
        ddraw::testing::SetDevices(devices);
    }

    static DR_HWND Window(winshim::LONG x, winshim::LONG y, winshim::LONG w, winshim::LONG h)
    {
        // The rectangle takes edges, not sizes: x 10 and w 160 give a right edge of 170.
        return winshim::testing::CreateVirtualWindow({x, y, x + w, y + h}, true);
    }

    // One frame, shown (the first show of a Direct3D port sets its window,
    // so a frame and a show come twice).
    static int32_t FrameAndShow(DR_PORT h, const std::vector<uint8_t> &frame, int w, int hgt, DR_HWND window,
                                uint32_t region = 0)
    {
        // -1 marks a frame that was not accepted, and the show is then skipped.
        if (DR_InputFrame(h, frame.data(), w, hgt, nullptr) != 1)
            return -1;
        return DR_ShowRegion(h, region, window);
    }

    static std::vector<uint32_t> Pixels(DR_HWND window, int *width = nullptr)
    {
        return winshim::testing::ReadWindowPixels(window, width);
    }

    // Checks the quadrant colours at the centres of the window's quarters
    // (or of an area of it).
    static void ExpectQuadrants(DR_HWND window, bool software, renderpictures::Layout layout, int tolerance,
                                const winshim::RECT *area = nullptr)
    {
        using namespace renderpictures;
        int w = 0, h = 0;
        const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w, &h);
        const winshim::RECT a = area ? *area : winshim::RECT{0, 0, w, h};
        const int aw = a.right - a.left, ah = a.bottom - a.top;
        for (int q = 0; q < 4; ++q) {
            // Bit 0 of q picks the right half and bit 1 the lower one. In a 64 x 48 window
            // quadrant 0 is read at (16,12) and quadrant 3 at (48,36).
            const int x = a.left + (q & 1 ? 3 * aw / 4 : aw / 4), y = a.top + (q & 2 ? 3 * ah / 4 : ah / 4);
            // The row step is the width of the whole window, even when only an area of it is
            // checked.
            const Rgb got = Pixel(px[static_cast<size_t>(y) * w + x]);
            const Rgb want = software ? ExpectedSoftware(q) : ExpectedDevice(q, layout);
            EXPECT_TRUE(Near(got, want, tolerance))
                << "quadrant " << q << " at " << x << "," << y << ": " << Text(got) << " want " << Text(want);
        }
    }

    static int Calls(const std::string &component, const std::string &operation)
    {
        int n = 0;
        // The comparison gives 0 or 1, so the sum is the number of calls with exactly this name
        // since the last CallRecorder::Clear.
        for (const CallRecorder::Call &c : CallRecorder::Calls(component))
            n += c.operation == operation;
        return n;
    }

    std::vector<DR_PORT> m_ports;
};
