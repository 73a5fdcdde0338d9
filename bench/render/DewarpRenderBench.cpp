// A 2048 x 2048 I420 fisheye picture shown as a mode-1 view in a 1280 x 720
// window through DewarpRender (DWR_InputFrame + DWR_ShowRegion over the
// Direct3D, D3DX and shader-compiler stand-ins), as a ratio to the bare EGL
// path of those sizes in the same run: three plane uploads, one conversion
// draw and the read-back.
#include "DewarpRender/DewarpRender.h"
#include "RenderBench.h"
#include "winshim/Window.h"

int main(int argc, char **argv)
{
    constexpr int kPicture = 2048, kW = 1280, kH = 720;
    winshim::testing::ResetMonitors(1920, 1080);
    const DWR_HWND window = winshim::testing::CreateVirtualWindow({0, 0, kW, kH}, true);
    const DWR_PORT port = DWR_CreatePort();
    const DWR_DEWARP_PARAMS view{0, 1, 0, 1, 0, 0.2f, 0.65f, 0.4f};
    const bool ready = port && DWR_InitPort(port, 3, 1) == 1 && DWR_AddRegion(port, window, 0, 1) == 1 &&
                       DWR_SetDewarpParams(port, 0, &view) == 1;
    // The first step also compiles the region's shader.
    auto step = [&](const std::vector<uint8_t> &picture) {
        return ready && DWR_InputFrame(port, picture.data(), kPicture, kPicture) == 1 &&
               DWR_ShowRegion(port, 0, window) == 1;
    };
    const int result = RunRatio(argc, argv, "DewarpRender", kPicture, kPicture, kW, kH, step,
                                "2048 x 2048 I420 fisheye, mode-1 view in a 1280 x 720 window");
    DWR_DestroyPort(port);
    winshim::DestroyWindow(window);
    return result;
}
