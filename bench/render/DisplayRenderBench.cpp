// A 1080p I420 frame shown in a 1080p window through DisplayRender's
// Direct3D renderer (DR_InputFrame + DR_ShowRegion over the Direct3D
// stand-in), as a ratio to the bare EGL path in the same run: three plane
// uploads, one conversion draw and the same read-back.
#include "DisplayRender/DisplayRender.h"
#include "RenderBench.h"
#include "winshim/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> v(size_t(kW) * kH * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

void Bare(benchmark::State &state)
{
    static const std::vector<uint8_t> frame = Frame();
    std::vector<uint32_t> out(size_t(kW) * kH);
    BareEgl egl(kW, kH, kW, kH);
    if (!egl.Open()) {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    for (auto _ : state) {
        egl.Frame(frame.data(), out.data());
        benchmark::ClobberMemory();
    }
}

void DisplayRender(benchmark::State &state)
{
    static const std::vector<uint8_t> frame = Frame();
    winshim::testing::ResetMonitors(kW, kH);
    const DR_HWND window = winshim::testing::CreateVirtualWindow({0, 0, kW, kH}, true);
    const DR_PORT port = DR_CreatePort();
    if (!port || DR_InitPort(port, 0x4, 1, 0) != 1 || DR_CreateRegion(port, 0, 0) != 1) {
        state.SkipWithError("no Direct3D port");
        return;
    }
    // The first show finds the window; the next frame makes its resources.
    DR_InputFrame(port, frame.data(), kW, kH, nullptr);
    DR_ShowRegion(port, 0, window);
    for (auto _ : state) {
        if (DR_InputFrame(port, frame.data(), kW, kH, nullptr) != 1 || DR_ShowRegion(port, 0, window) != 1) {
            state.SkipWithError("a frame was refused");
            break;
        }
    }
    DR_DestroyPort(port);
    winshim::DestroyWindow(window);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("egl/upload_convert_readback", Bare)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DisplayRender/InputFrame+ShowRegion", DisplayRender)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio =
        reporter.Ratio("DisplayRender/InputFrame+ShowRegion/real_time", "egl/upload_convert_readback/real_time");
    if (ratio > 0)
        std::printf("\nRatio (same run; 1080p I420 into a 1080p window): DisplayRender / bare EGL = %.2f   "
                    "(goal: within 2)\n",
                    ratio);
    benchmark::Shutdown();
    return 0;
}
