// A 2048 x 2048 I420 fisheye picture shown as a mode-1 view in a 1280 x 720
// window through DewarpRender (DWR_InputFrame + DWR_ShowRegion over the
// Direct3D, D3DX and shader-compiler stand-ins), as a ratio to the bare EGL
// path of those sizes in the same run: three plane uploads, one conversion
// draw and the read-back.
#include "DewarpRender/DewarpRender.h"
#include "RenderBench.h"
#include "winshim/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPicture = 2048, kW = 1280, kH = 720;

std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> v(size_t(kPicture) * kPicture * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

void Bare(benchmark::State &state)
{
    static const std::vector<uint8_t> picture = Picture();
    std::vector<uint32_t> out(size_t(kW) * kH);
    BareEgl egl(kPicture, kPicture, kW, kH);
    if (!egl.Open()) {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    for (auto _ : state) {
        egl.Frame(picture.data(), out.data());
        benchmark::ClobberMemory();
    }
}

void Dewarp(benchmark::State &state)
{
    static const std::vector<uint8_t> picture = Picture();
    winshim::testing::ResetMonitors(1920, 1080);
    const DWR_HWND window = winshim::testing::CreateVirtualWindow({0, 0, kW, kH}, true);
    const DWR_PORT port = DWR_CreatePort();
    const DWR_DEWARP_PARAMS view{0, 1, 0, 1, 0, 0.2f, 0.65f, 0.4f};
    if (!port || DWR_InitPort(port, 3, 1) != 1 || DWR_AddRegion(port, window, 0, 1) != 1 ||
        DWR_SetDewarpParams(port, 0, &view) != 1) {
        state.SkipWithError("no dewarp port");
        return;
    }
    // The first show compiles the region's shader.
    DWR_InputFrame(port, picture.data(), kPicture, kPicture);
    DWR_ShowRegion(port, 0, window);
    for (auto _ : state) {
        if (DWR_InputFrame(port, picture.data(), kPicture, kPicture) != 1 || DWR_ShowRegion(port, 0, window) != 1) {
            state.SkipWithError("a frame was refused");
            break;
        }
    }
    DWR_DestroyPort(port);
    winshim::DestroyWindow(window);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("egl/upload_convert_readback", Bare)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DewarpRender/InputFrame+ShowRegion", Dewarp)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio =
        reporter.Ratio("DewarpRender/InputFrame+ShowRegion/real_time", "egl/upload_convert_readback/real_time");
    if (ratio > 0)
        std::printf("\nRatio (same run; 2048 x 2048 I420 fisheye, mode-1 view in a 1280 x 720 window): "
                    "DewarpRender / bare EGL = %.2f\n",
                    ratio);
    benchmark::Shutdown();
    return 0;
}
