// 1080p picture routines on one core, each on every instruction-set path
// the processor offers, reported as ratios against baselines measured in
// the same run: libyuv's routine for the same job (whose pixels differ for
// the RGB conversion: it is a speed yardstick) and a plain copy of the
// bytes the routine writes.
//
// Unless told otherwise, every benchmark runs five times in a random order
// and the ratios are taken from the medians of CPU time, so that a machine
// busy with other work shifts routine and baseline alike.
#include "ImageProc/ImageProc.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/cpu_id.h>
#include <libyuv/rotate.h>
#include <libyuv/scale.h>

#include <cstdio>
#include <cstring>
#include <functional>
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

// One job: our routine on a path, and libyuv's routine for the same job.
struct Job {
    const char *name;
    const char *libyuvName;
    size_t copyBytes; // what the routine writes, for the copy baseline
    double goal;      // AVX2 time / libyuv time at most this
    double copyGoal;  // vector forms' time / copy time at most this (0: none)
    std::function<void()> ours;
    std::function<void()> libyuv;
};

std::vector<Job> Jobs()
{
    auto &p = P();
    const size_t frame = size_t(I420FrameSize(kW, kH)), rotFrame = size_t(I420FrameSize(kRotW, kRotH));
    const int rcw = kRotW / 2, rch = kRotH / 2;
    // A rotated frame's planes, tightly packed: Y is H wide, U and V H/2.
    auto libyuvRotate = [&p, rcw, rch](libyuv::RotationMode mode) {
        const uint8_t *y = p.rot.data(), *u = y + size_t(kRotW) * kRotH, *v = u + size_t(rcw) * rch;
        uint8_t *oy = p.rotOut.data(), *ou = oy + size_t(kRotW) * kRotH, *ov = ou + size_t(rcw) * rch;
        libyuv::I420Rotate(y, kRotW, u, rcw, v, rcw, oy, kRotH, ou, rch, ov, rch, kRotW, kRotH, mode);
    };
    return {
        {"I420ToRGB32", "I420ToARGB", size_t(4) * kW * kH, 0.9, 3.0,
         [&p] { I420ToRGB32(p.Y(), p.U(), p.V(), p.out.data(), 4 * kW, kW, kH); },
         [&p] { libyuv::I420ToARGB(p.Y(), kW, p.U(), kW / 2, p.V(), kW / 2, p.out.data(), 4 * kW, kW, kH); }},
        {"RGB32ToRGB24", "ARGBToRGB24", size_t(3) * kW * kH, 1.0, 0,
         [&p] { RGB32ToRGB24(p.out.data(), 3 * kW, p.rgb32.data(), 4 * kW, kW, kH); },
         [&p] { libyuv::ARGBToRGB24(p.rgb32.data(), 4 * kW, p.out.data(), 3 * kW, kW, kH); }},
        {"Rotate90ccw", "I420Rotate270", rotFrame, 1.0, 0,
         [&p] { RotateFrame(p.rotOut.data(), p.rot.data(), kRotW, kRotH, 0); },
         [libyuvRotate] { libyuvRotate(libyuv::kRotate270); }},
        {"Rotate90cw", "I420Rotate90", rotFrame, 1.0, 0,
         [&p] { RotateFrame(p.rotOut.data(), p.rot.data(), kRotW, kRotH, 1); },
         [libyuvRotate] { libyuvRotate(libyuv::kRotate90); }},
        // The box filter at exactly half size is the same rounded mean of
        // each 2 x 2 block.
        {"Downscale2x", "I420ScaleBox", frame / 4, 1.0, 0,
         [&p] { DownscaleFrame2x(p.i420.data(), p.out.data(), kW, kH); },
         [&p] {
             const int ow = kW / 2, oh = kH / 2;
             uint8_t *oy = p.out.data(), *ou = oy + size_t(ow) * oh, *ov = ou + size_t(ow / 2) * (oh / 2);
             libyuv::I420Scale(p.Y(), kW, p.U(), kW / 2, p.V(), kW / 2, kW, kH, oy, ow, ou, ow / 2, ov, ow / 2, ow,
                               oh, libyuv::kFilterBox);
         }},
    };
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

void Run(benchmark::State &state, const std::function<void()> &fn, SimdPath path)
{
    ForceSimdPath(path);
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
}

// libyuv with every extension it may use (its default), or held to SSSE3
// and below, the yardstick for our SSE2 forms.
void RunLibyuv(benchmark::State &state, const std::function<void()> &fn, bool ssse3Only)
{
    libyuv::MaskCpuFlags(ssse3Only ? libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 | libyuv::kCpuHasSSSE3 : -1);
    for (auto _ : state) {
        fn();
        benchmark::ClobberMemory();
    }
    libyuv::MaskCpuFlags(-1);
}

// Shows the median of repeated runs (or the single run) and keeps its CPU
// time per iteration.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (single || median)) {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
                shown.push_back(run);
            }
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }
    double Ratio(const std::string &what, const std::string &base) const
    {
        auto a = times.find(what), b = times.find(base);
        return a == times.end() || b == times.end() || b->second <= 0 ? 0 : a->second / b->second;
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

bool HasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<Job> jobs = Jobs();
    for (const Job &job : jobs) {
        benchmark::RegisterBenchmark((std::string("copy/") + job.name).c_str(), Copy, job.copyBytes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("libyuv/") + job.libyuvName).c_str(), RunLibyuv, job.libyuv,
                                     false)
            ->Unit(benchmark::kMicrosecond);
        if (DetectedSimdPath() >= SimdPath::SSE2)
            benchmark::RegisterBenchmark((std::string("libyuv_ssse3/") + job.libyuvName).c_str(), RunLibyuv,
                                         job.libyuv, true)
                ->Unit(benchmark::kMicrosecond);
        for (SimdPath path : Paths())
            benchmark::RegisterBenchmark((std::string(job.name) + "/" + SimdPathName(path)).c_str(), Run, job.ours,
                                         path)
                ->Unit(benchmark::kMicrosecond);
    }

    // Repeated, interleaved runs by default; any of these flags given on the
    // command line takes over.
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5", shuffle = "--benchmark_enable_random_interleaving=true",
                aggregates = "--benchmark_report_aggregates_only=true";
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(&reps[0]);
        args.push_back(&aggregates[0]);
    }
    if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
        args.push_back(&shuffle[0]);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    std::printf("processor offers: %s (the path the renderer uses by default)\n", SimdPathName(DetectedSimdPath()));
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ForceSimdPath(DetectedSimdPath());

    std::printf("\nRatios (CPU time / baseline CPU time, same run, medians; 1080p, one core; lower is faster):\n");
    for (const Job &job : jobs) {
        std::printf("%s:\n", job.name);
        for (SimdPath path : Paths()) {
            const std::string ours = std::string(job.name) + "/" + SimdPathName(path);
            const bool avx2 = path == SimdPath::AVX2, sse2 = path == SimdPath::SSE2;
            // Each vector path against libyuv held to the same kind of
            // extensions; the plain form against libyuv at its best.
            const std::string base = std::string(sse2 ? "libyuv_ssse3/" : "libyuv/") + job.libyuvName;
            const double r = reporter.Ratio(ours, base), c = reporter.Ratio(ours, std::string("copy/") + job.name);
            if (r <= 0)
                continue;
            char goal[96] = "";
            if (avx2)
                std::snprintf(goal, sizeof goal, "goal <= %.2f x libyuv: %s", job.goal, r <= job.goal ? "met" : "MISSED");
            if (job.copyGoal > 0 && c > 0 && path != SimdPath::Plain)
                std::snprintf(goal + std::strlen(goal), sizeof goal - std::strlen(goal), "%sgoal <= %.1f x copy: %s",
                              avx2 ? "; " : "", job.copyGoal, c <= job.copyGoal ? "met" : "MISSED");
            char copy[32] = "";
            if (c > 0)
                std::snprintf(copy, sizeof copy, "%6.2f x copy", c);
            std::printf("  %-6s %6.2f x %-27s %-13s  %s\n", SimdPathName(path), r, base.c_str(), copy, goal);
        }
    }
    benchmark::Shutdown();
    return 0;
}
