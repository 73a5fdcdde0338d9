// A 1080p I420 frame shown in a 1080p window through DisplayRender's
// Direct3D renderer (DR_InputFrame + DR_ShowRegion over the Direct3D
// stand-in), as a ratio to the bare EGL path in the same run: three plane
// uploads, one conversion draw and the same read-back. Goal: within 2.
#include "DisplayRender/DisplayRender.h"
#include "RenderBench.h"
#include "winshim/Window.h"

int main(int argc, char **argv)
{
    constexpr int kW = 1920, kH = 1080;
    winshim::testing::ResetMonitors(kW, kH);
    const DR_HWND window = winshim::testing::CreateVirtualWindow({0, 0, kW, kH}, true);
    const DR_PORT port = DR_CreatePort();
    const bool ready = port && DR_InitPort(port, 0x4, 1, 0) == 1 && DR_CreateRegion(port, 0, 0) == 1;
    // The first show finds the window; the next frame makes its resources.
    bool first = true;
    auto step = [&](const std::vector<uint8_t> &frame) {
        const bool shown = ready && DR_InputFrame(port, frame.data(), kW, kH, nullptr) == 1 &&
                           DR_ShowRegion(port, 0, window) == 1;
        if (first) {
            first = false;
            return ready;
        }
        return shown;
    };
    const int result = RunRatio(argc, argv, "DisplayRender", kW, kH, kW, kH, step,
                                "1080p I420 into a 1080p window; goal: within 2");
    DR_DestroyPort(port);
    winshim::DestroyWindow(window);
    return result;
}
