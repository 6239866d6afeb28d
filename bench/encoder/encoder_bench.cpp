// Encoding speed of a synthetic clip: 320 x 240 at 15 frames per second,
// 10 seconds, one 22050 Hz 16-bit stereo compressed track. Reported as the
// real-time factor (seconds of clip per second of encoding) and as a ratio
// against copying the clip's input bytes with memcpy in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

namespace {

using namespace quorbenc;

// Must agree with the clip that Clip builds: 150 frames at 15 per second make 10 seconds. Changing
// one without the other skews realtime_x.
constexpr double kClipSeconds = 10.0;

// Builds each combination of picture and sound on first use and keeps it until the program ends,
// so input generation stays out of the timed loops and the returned reference stays valid. The
// picture's enum value is the first index, so it must be below 4.
const EncoderInput& Clip(SyntheticPicture picture, bool withSound) {
    static EncoderInput inputs[4][2];
    static bool made[4][2];
    int p = int(picture);
    if (!made[p][withSound]) {
        std::vector<TrackFormat> tracks;
        if (withSound) tracks.push_back(TrackFormat{22050, 16, 2, true});
        inputs[p][withSound] = MakeSyntheticInput(picture, {320, 240, 150, 1}, -6666, SyntheticSound::Tone, tracks);
        made[p][withSound] = true;
    }
    return inputs[p][withSound];
}

// Counts pixel and PCM data only; both memcpy measurements copy this many bytes.
size_t InputBytes(const EncoderInput& input) {
    size_t bytes = 0;
    for (const EncoderFrame& f : input.frames) bytes += f.pixels.size();
    for (const EncoderTrack& t : input.tracks) bytes += t.pcm.size();
    return bytes;
}

// Seconds one memcpy of the clip's input bytes takes, best of a few.
double MemcpySeconds(const EncoderInput& input) {
    // Filling both buffers here touches their memory before the clock starts, so first-use page
    // faults don't count as copying time.
    std::vector<uint8_t> source(InputBytes(input), 1), target(source.size());
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        // Without these two barriers the compiler could drop the copy, since nothing reads target.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    return best;
}

void EncodeClip(benchmark::State& state, SyntheticPicture picture, bool withSound) {
    const EncoderInput& input = Clip(picture, withSound);
    double copy = MemcpySeconds(input);
    EncodedFile file;
    std::string error;
    // A wall clock like the one in MemcpySeconds, so that vs_memcpy divides two times of the same
    // kind.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!EncodeFile(input, &file, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(file.bytes.data());
    }
    double perEncode = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                       double(state.iterations());
    // The flag multiplies the value by the iterations and divides by the measured time: 4
    // encodings in 2 seconds give 10 * 4 / 2 = 20 times real time.
    state.counters["realtime_x"] = benchmark::Counter(kClipSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["vs_memcpy"] = perEncode / copy;
    state.counters["file_bytes"] = double(file.bytes.size());
}

void BM_EncodeSprites(benchmark::State& s) { EncodeClip(s, SyntheticPicture::Sprites, true); }
void BM_EncodeSpritesVideoOnly(benchmark::State& s) { EncodeClip(s, SyntheticPicture::Sprites, false); }
void BM_EncodeScroll(benchmark::State& s) { EncodeClip(s, SyntheticPicture::Scroll, true); }
void BM_EncodeNoise(benchmark::State& s) { EncodeClip(s, SyntheticPicture::Noise, true); }

// Copies as many bytes as the sprites clip with sound holds, giving the plain copying rate of this
// machine.
void BM_MemcpyClipInput(benchmark::State& state) {
    const EncoderInput& input = Clip(SyntheticPicture::Sprites, true);
    std::vector<uint8_t> source(InputBytes(input), 1), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

BENCHMARK(BM_MemcpyClipInput);
BENCHMARK(BM_EncodeSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSpritesVideoOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
