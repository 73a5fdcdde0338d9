// 1080p picture routines on one core, each on every instruction-set path
// the processor offers, reported as ratios against baselines measured in
// the same run.
#include "ImageProc/ImageProc.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ImageProc;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kRotW = 1920, kRotH = 1088; // multiples of 16: the block form

std::vector<uint8_t> Filled(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 131 + seed);
    return v;
}

struct Pictures {
    std::vector<uint8_t> i420 = Filled(I420FrameSize(kW, kH), 1);
    std::vector<uint8_t> rgb32 = Filled(size_t(4) * kW * kH, 2);
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(4) * kW * kH);
    std::vector<uint8_t> rot = Filled(I420FrameSize(kRotW, kRotH), 3);
    std::vector<uint8_t> rotOut = std::vector<uint8_t>(I420FrameSize(kRotW, kRotH));
    const uint8_t *Y() const { return i420.data(); }
    const uint8_t *U() const { return i420.data() + size_t(kW) * kH; }
    const uint8_t *V() const { return U() + size_t(kW / 2) * (kH / 2); }
};

Pictures &P()
{
    static Pictures p;
    return p;
}

void Copy(benchmark::State &state, size_t bytes)
{
    auto &p = P();
    for (auto _ : state) {
        std::memcpy(p.out.data(), p.rgb32.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void Rgb32(benchmark::State &state, SimdPath path)
{
    ForceSimdPath(path);
    auto &p = P();
    for (auto _ : state) {
        I420ToRGB32(p.Y(), p.U(), p.V(), p.out.data(), 4 * kW, kW, kH);
        benchmark::ClobberMemory();
    }
}

void Libyuv(benchmark::State &state)
{
    auto &p = P();
    for (auto _ : state) {
        libyuv::I420ToARGB(p.Y(), kW, p.U(), kW / 2, p.V(), kW / 2, p.out.data(), 4 * kW, kW, kH);
        benchmark::ClobberMemory();
    }
}

void Rgb24(benchmark::State &state, SimdPath path)
{
    ForceSimdPath(path);
    auto &p = P();
    for (auto _ : state) {
        RGB32ToRGB24(p.out.data(), 3 * kW, p.rgb32.data(), 4 * kW, kW, kH);
        benchmark::ClobberMemory();
    }
}

void Rotate(benchmark::State &state, SimdPath path, int type)
{
    ForceSimdPath(path);
    auto &p = P();
    for (auto _ : state) {
        RotateFrame(p.rotOut.data(), p.rot.data(), kRotW, kRotH, type);
        benchmark::ClobberMemory();
    }
}

void Downscale(benchmark::State &state, SimdPath path)
{
    ForceSimdPath(path);
    auto &p = P();
    for (auto _ : state) {
        DownscaleFrame2x(p.i420.data(), p.out.data(), kW, kH);
        benchmark::ClobberMemory();
    }
}

// Keeps the time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

std::vector<SimdPath> Paths()
{
    std::vector<SimdPath> paths = {SimdPath::Plain};
    if (DetectedSimdPath() >= SimdPath::SSE2)
        paths.push_back(SimdPath::SSE2);
    if (DetectedSimdPath() >= SimdPath::AVX2)
        paths.push_back(SimdPath::AVX2);
    return paths;
}

void Ratio(const std::map<std::string, double> &t, const std::string &what, const std::string &base,
           const char *note = "")
{
    auto a = t.find(what), b = t.find(base);
    if (a == t.end() || b == t.end() || b->second <= 0)
        return;
    std::printf("  %-28s / %-26s = %6.2f%s\n", what.c_str(), base.c_str(), a->second / b->second, note);
}

} // namespace

int main(int argc, char **argv)
{
    const size_t dest32 = size_t(4) * kW * kH, dest24 = size_t(3) * kW * kH;
    benchmark::RegisterBenchmark("copy/rgb32_destination", Copy, dest32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("copy/rgb24_destination", Copy, dest24)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("copy/i420_frame", Copy, size_t(I420FrameSize(kW, kH)))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("copy/rotate_frame", Copy, size_t(I420FrameSize(kRotW, kRotH)))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("libyuv/I420ToARGB", Libyuv)->Unit(benchmark::kMicrosecond);
    for (SimdPath path : Paths()) {
        const std::string n = SimdPathName(path);
        benchmark::RegisterBenchmark(("I420ToRGB32/" + n).c_str(), Rgb32, path)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("RGB32ToRGB24/" + n).c_str(), Rgb24, path)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Rotate90ccw/" + n).c_str(), Rotate, path, 0)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Rotate90cw/" + n).c_str(), Rotate, path, 1)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Downscale2x/" + n).c_str(), Downscale, path)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("processor offers: %s (the path the renderer uses by default)\n", SimdPathName(DetectedSimdPath()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ForceSimdPath(DetectedSimdPath());

    const auto &t = reporter.times;
    std::printf("\nRatios (time / baseline time, same run; 1080p, one core):\n");
    for (SimdPath path : Paths()) {
        const std::string n = SimdPathName(path);
        std::printf("path %s:\n", n.c_str());
        Ratio(t, "I420ToRGB32/" + n, "copy/rgb32_destination", "   (goal: within 3)");
        Ratio(t, "I420ToRGB32/" + n, "libyuv/I420ToARGB");
        Ratio(t, "RGB32ToRGB24/" + n, "copy/rgb24_destination");
        Ratio(t, "Rotate90ccw/" + n, "copy/rotate_frame");
        Ratio(t, "Rotate90cw/" + n, "copy/rotate_frame");
        Ratio(t, "Downscale2x/" + n, "copy/i420_frame");
        if (path != SimdPath::Plain)
            Ratio(t, "I420ToRGB32/" + n, "I420ToRGB32/plain", "   (speed-up over plain: inverse)");
    }
    benchmark::Shutdown();
    return 0;
}
