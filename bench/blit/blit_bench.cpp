// Speed of the blit modes, plain and vector loops side by side, as bytes
// written per second and as a ratio to memcpy (mode 0) or memset (the other
// modes) of the same destination bytes measured in the same run; and the
// time of the 8-bit pair table build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "blit/cpu_features.h"
#include "blit/pair_tables.h"
#include "quorb/quorbblit.h"

namespace {

struct Size {
    int width, height;
};
const Size kSizes[] = {{320, 240}, {640, 480}};

struct Mode {
    int number;
    uint32_t flags;
};
const Mode kModes[] = {{0, 0x0},         {1, 0x2},         {2, 0x8},         {3, 0x4},
                       {6, 0x80000000u}, {7, 0xC0000002u}, {8, 0x80000008u}, {9, 0xC0000004u}};

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

int Scale(int mode) { return mode % 6 ? 2 : 1; }
int PixelBytes(int mode) { return mode >= 6 ? 2 : 1; }
int DestPitch(int mode, const Size& size) { return Scale(mode) * PixelBytes(mode) * size.width; }
// Bytes a blit writes: interlaced modes leave every second row alone.
size_t WrittenBytes(int mode, const Size& size) {
    const size_t rows = static_cast<size_t>(size.height) * (mode % 6 == 2 ? 1 : Scale(mode));
    return rows * DestPitch(mode, size);
}

std::string SizeName(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}
std::string BlitName(const Mode& mode, const Size& size, bool vectors) {
    return "blit/mode" + std::to_string(mode.number) + "/" + SizeName(size) +
           (vectors ? "/simd" : "/plain");
}
std::string BaselineName(bool copy, size_t bytes) {
    return std::string(copy ? "memcpy/" : "memset/") + std::to_string(bytes);
}

void BlitBenchmark(benchmark::State& state, Mode mode, Size size, bool vectors) {
    QuorbUseMMX(vectors ? 1 : 0);
    if (vectors && !UseVectorLoops()) {
        state.SkipWithError("no vector unit");
        return;
    }
    BlitContext* context = QuorbBlitOpen(mode.flags);
    const auto palette = RandomBytes(768, 1);
    QuorbBlitSetPalette(context, palette.data(), 0);
    const auto src = RandomBytes(static_cast<size_t>(size.width) * size.height, 2);
    const int destPitch = DestPitch(mode.number, size);
    std::vector<uint8_t> dest(static_cast<size_t>(destPitch) * size.height * Scale(mode.number));
    for (auto _ : state) {
        QuorbBlit(context, dest.data(), destPitch, 0, 0, src.data(), size.width, 0, 0, size.width,
                  size.height);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(WrittenBytes(mode.number, size)));
    QuorbBlitClose(context);
}

void MemcpyBenchmark(benchmark::State& state, size_t bytes) {
    const auto src = RandomBytes(bytes, 3);
    std::vector<uint8_t> dest(bytes);
    for (auto _ : state) {
        std::memcpy(dest.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void MemsetBenchmark(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> dest(bytes);
    uint8_t value = 0;
    for (auto _ : state) {
        std::memset(dest.data(), ++value, bytes);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

std::vector<uint8_t> GreyPalette() {
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
    return palette;
}

void PairTableBenchmark(benchmark::State& state, bool grey) {
    const auto palette = grey ? GreyPalette() : RandomBytes(768, 4);
    std::vector<uint8_t> table(65536);
    for (auto _ : state) {
        BuildPairTable8(table.data(), palette.data());
        benchmark::DoNotOptimize(table.data());
    }
}

// Keeps each benchmark's median bytes per second (or its only run's) so that
// the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end() || run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration)
                rates[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Size& size : kSizes)
        for (const Mode& mode : kModes) {
            const size_t bytes = WrittenBytes(mode.number, size);
            const bool copy = mode.number == 0;
            // Repeated, and compared by medians, so that a busy machine
            // disturbs the ratios less.
            auto* baseline =
                copy ? benchmark::RegisterBenchmark(BaselineName(true, bytes).c_str(), MemcpyBenchmark, bytes)
                     : benchmark::RegisterBenchmark(BaselineName(false, bytes).c_str(), MemsetBenchmark, bytes);
            baseline->Repetitions(5)->ReportAggregatesOnly(true);
            for (bool vectors : {false, true})
                benchmark::RegisterBenchmark(BlitName(mode, size, vectors).c_str(), BlitBenchmark, mode,
                                             size, vectors)
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
        }
    benchmark::RegisterBenchmark("BuildPairTable8/random", PairTableBenchmark, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BuildPairTable8/grey", PairTableBenchmark, true)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatio of blit bytes per second to the baseline of the same destination bytes\n");
    std::printf("%-28s %-16s %8s %8s\n", "blit", "baseline", "plain", "simd");
    for (const Size& size : kSizes)
        for (const Mode& mode : kModes) {
            const std::string baseline = BaselineName(mode.number == 0, WrittenBytes(mode.number, size));
            auto ratio = [&](bool vectors) {
                auto blit = reporter.rates.find(BlitName(mode, size, vectors));
                auto base = reporter.rates.find(baseline);
                if (blit == reporter.rates.end() || base == reporter.rates.end() || base->second <= 0)
                    return -1.0;
                return blit->second / base->second;
            };
            std::printf("%-28s %-16s %8.2f %8.2f\n",
                        ("mode " + std::to_string(mode.number) + " " + SizeName(size)).c_str(),
                        baseline.c_str(), ratio(false), ratio(true));
        }
    benchmark::Shutdown();
    return 0;
}
