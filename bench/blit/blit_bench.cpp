// Speed of the blit modes, plain and vector loops side by side, as bytes
// written per second and as a ratio to memcpy (mode 0) or memset (the other
// modes) of the same destination bytes measured in the same run; and the
// time of the 8-bit pair table build. Two kinds of picture: random bytes
// under a random palette, where no two neighbours match (the worst case of
// the smoothing modes), and the demo's sprites as our decoder gives them
// back from our encoder's file, blitted frame after frame. For mode 3 also
// the bare pair-table lookups of the random picture, the floor of its cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/encoded_clip.h"
#include "blit/cpu_features.h"
#include "blit/pair_tables.h"
#include "blit/row_loops.h"
#include "decode/video_frame.h"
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

// The frames blitted in turn and the palette they are shown with.
struct Picture {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> palette;
};

Picture RandomPicture(const Size& size) {
    return {{RandomBytes(static_cast<size_t>(size.width) * size.height, 2)}, RandomBytes(768, 1)};
}

Picture DecodedSprites(const Size& size) {
    Picture picture;
    std::string error;
    Quorb* clip = OpenSyntheticClip(quorbenc::SyntheticPicture::Sprites, size.width, size.height, 15, &error);
    if (!clip) {
        std::fprintf(stderr, "blit_bench: %s\n", error.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(size.width) * size.height);
    QuorbSetDestination(clip, 0, 0, size.width, size.height, buffer.data(), 0);
    for (uint32_t f = 0; f < clip->Frames; ++f) {
        const uint8_t* end = clip->Record + clip->RecordSize;
        DecodeVideoFrame(clip->VideoChunk, uint32_t(end - clip->VideoChunk), clip->VideoTreesBlock,
                         clip->Destination);
        picture.frames.push_back(buffer);
        QuorbAdvance(clip);
    }
    picture.palette.assign(clip->Palette, clip->Palette + 768);
    QuorbClose(clip);
    return picture;
}

const char* const kPictureNames[] = {"random", "sprites"};

std::string SizeName(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}
// The plain loops, the vector loops at their widest, and for the modes whose
// vector loops come in several widths the SSE2 ones too, and the AVX2 ones
// of 8-bit smoothing.
enum class Loops { Plain, Widest, Sse2, Avx2 };
const char* const kLoopNames[] = {"plain", "simd", "sse2", "avx2"};
bool HasWidths(const Mode& mode) { return mode.number == 3 || mode.number == 6 || mode.number == 9; }
bool Measured(const Mode& mode, Loops loops) {
    return loops == Loops::Plain || loops == Loops::Widest || (loops == Loops::Sse2 && HasWidths(mode)) ||
           (loops == Loops::Avx2 && mode.number == 3);
}

std::string BlitName(const Mode& mode, const Size& size, const char* picture, Loops loops) {
    return "blit/mode" + std::to_string(mode.number) + "/" + SizeName(size) + "/" + picture + "/" +
           kLoopNames[int(loops)];
}
std::string BaselineName(bool copy, size_t bytes) {
    return std::string(copy ? "memcpy/" : "memset/") + std::to_string(bytes);
}

void BlitBenchmark(benchmark::State& state, Mode mode, Size size, const Picture* picture, Loops loops) {
    QuorbUseMMX(loops == Loops::Plain ? 0 : 1);
    if (loops != Loops::Plain && !UseVectorLoops()) {
        state.SkipWithError("no vector unit");
        return;
    }
    const uint32_t widest = WideVectors();
    if (loops == Loops::Sse2) WideVectorLevel = kVectorsSse2;
    if (loops == Loops::Avx2) {
        if (widest < kVectorsAvx2) {
            state.SkipWithError("no 256-bit vectors");
            return;
        }
        WideVectorLevel = kVectorsAvx2;
    }
    BlitContext* context = QuorbBlitOpen(mode.flags);
    QuorbBlitSetPalette(context, picture->palette.data(), 0);
    const int destPitch = DestPitch(mode.number, size);
    std::vector<uint8_t> dest(static_cast<size_t>(destPitch) * size.height * Scale(mode.number));
    size_t frame = 0;
    for (auto _ : state) {
        QuorbBlit(context, dest.data(), destPitch, 0, 0, picture->frames[frame].data(), size.width, 0, 0,
                  size.width, size.height);
        frame = frame + 1 < picture->frames.size() ? frame + 1 : 0;
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(WrittenBytes(mode.number, size)));
    WideVectorLevel = widest;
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

// The three pair-table lookups of every pixel alone, in a plain loop from
// indices made beforehand, counted as mode 3's destination bytes: about the
// least that smoothing a picture can cost where every pair differs, since
// each entry is a nearest colour that only the table knows.
void PairLookupsBenchmark(benchmark::State& state, Size size, const Picture* picture) {
    std::vector<uint8_t> pairs(65536);
    BuildPairTable8(pairs.data(), picture->palette.data());
    const std::vector<uint8_t>& frame = picture->frames[0];
    std::vector<uint16_t> index;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const uint32_t c = frame[y * size.width + x];
            const uint32_t left = x ? frame[y * size.width + x - 1] : c;
            const uint32_t up = y ? frame[(y - 1) * size.width + x] : c;
            for (uint32_t pair : {left << 8 | up, c << 8 | up, c << 8 | left}) index.push_back(uint16_t(pair));
        }
    std::vector<uint8_t> entries(index.size());
    for (auto _ : state) {
        for (size_t k = 0; k < index.size(); ++k) entries[k] = pairs[index[k]];
        benchmark::DoNotOptimize(entries.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(WrittenBytes(3, size)));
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
    // Registered benchmarks keep pointers to these until the end.
    std::vector<Picture> pictures[std::size(kSizes)];
    for (size_t s = 0; s < std::size(kSizes); ++s)
        pictures[s] = {RandomPicture(kSizes[s]), DecodedSprites(kSizes[s])};
    for (size_t s = 0; s < std::size(kSizes); ++s)
        for (const Mode& mode : kModes) {
            const Size& size = kSizes[s];
            const size_t bytes = WrittenBytes(mode.number, size);
            const bool copy = mode.number == 0;
            // Repeated, and compared by medians, so that a busy machine
            // disturbs the ratios less.
            auto* baseline =
                copy ? benchmark::RegisterBenchmark(BaselineName(true, bytes).c_str(), MemcpyBenchmark, bytes)
                     : benchmark::RegisterBenchmark(BaselineName(false, bytes).c_str(), MemsetBenchmark, bytes);
            baseline->Repetitions(5)->ReportAggregatesOnly(true);
            for (size_t p = 0; p < std::size(kPictureNames); ++p)
                for (Loops loops : {Loops::Plain, Loops::Widest, Loops::Sse2, Loops::Avx2})
                    if (Measured(mode, loops))
                        benchmark::RegisterBenchmark(BlitName(mode, size, kPictureNames[p], loops).c_str(),
                                                     BlitBenchmark, mode, size, &pictures[s][p], loops)
                            ->Repetitions(5)
                            ->ReportAggregatesOnly(true);
            if (mode.number == 3)
                benchmark::RegisterBenchmark(("lookups/mode3/" + SizeName(size) + "/random").c_str(),
                                             PairLookupsBenchmark, size, &pictures[s][0])
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
        }
    benchmark::RegisterBenchmark("BuildPairTable8/random", PairTableBenchmark, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BuildPairTable8/grey", PairTableBenchmark, true)
        ->Unit(benchmark::kMillisecond);

    // Another output format asked for (scripts comparing binaries read CSV)
    // gets its own reporter and no ratio table.
    bool otherFormat = false;
    for (int i = 1; i < argc; ++i)
        otherFormat |= std::strncmp(argv[i], "--benchmark_format=", 19) == 0 &&
                       std::strcmp(argv[i] + 19, "console") != 0;
    benchmark::Initialize(&argc, argv);
    if (otherFormat) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatio of blit bytes per second to the baseline of the same destination bytes\n");
    std::printf("%-28s %-16s %8s %8s %8s %8s\n", "blit", "baseline", "plain", "simd", "sse2", "avx2");
    for (const Size& size : kSizes)
        for (const Mode& mode : kModes)
            for (const char* picture : kPictureNames) {
                const std::string baseline = BaselineName(mode.number == 0, WrittenBytes(mode.number, size));
                auto ratio = [&](Loops loops) {
                    auto blit = reporter.rates.find(BlitName(mode, size, picture, loops));
                    auto base = reporter.rates.find(baseline);
                    if (blit == reporter.rates.end() || base == reporter.rates.end() || base->second <= 0)
                        return -1.0;
                    return blit->second / base->second;
                };
                std::printf("%-28s %-16s %8.2f %8.2f %8.2f %8.2f\n",
                            ("mode " + std::to_string(mode.number) + " " + SizeName(size) + " " + picture).c_str(),
                            baseline.c_str(), ratio(Loops::Plain), ratio(Loops::Widest), ratio(Loops::Sse2),
                            ratio(Loops::Avx2));
            }
    benchmark::Shutdown();
    return 0;
}
