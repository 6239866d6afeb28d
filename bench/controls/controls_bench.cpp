// The Linux player's controls and waits, timed:
//  - seeking in a 10-minute 640x480 file at 15 frames a second with sound,
//    with the keys' jumps (60 s into parts never played, 5 s, back, the
//    start): each seek, its sound started again and the target frame
//    decoded, against decoding one frame in order, in the same run;
//  - a 10 s 320x240 clip with sound played whole on the headless display and
//    the null wave device, waiting by polling with 1 ms naps (as before) and
//    by sleeping until the frame is due: the share of a core used over the
//    wall time, how far the frame releases stray from the frame period, and
//    how long the sound queued at the end takes to play out.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/recording_display.h"
#include "platform/platform.h"
#include "player/command_line.h"
#include "player/messages.h"
#include "player/play_loop.h"
#include "player/posix_arguments.h"
#include "sound/frame_seek.h"
#include "sound/wave_device.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string EncodeSprites(const char* name, uint32_t width, uint32_t height, uint32_t seconds) {
    quorbenc::SyntheticSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frames = seconds * 15;
    quorbenc::EncodedFile file;
    std::string error;
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
    if (!quorbenc::EncodeFile(quorbenc::MakeSyntheticInput(quorbenc::SyntheticPicture::Sprites, settings, -6666,
                                                           quorbenc::SyntheticSound::Tone, {{22050, 16, 2, true}}),
                              &file, &error) ||
        !quorbenc::WriteFileBytes(path.c_str(), file.bytes, &error))
        return "";
    return path;
}

void BM_SeekTenMinuteFile(benchmark::State& state) {
    std::string path = EncodeSprites("quorb_seek_bench.Qrb", 640, 480, 600);
    if (path.empty()) {
        state.SkipWithError("the encoder failed");
        return;
    }
    SelectWaveDevice("null");
    // The keys' jumps in frames: 60 s up to the end, back in steps, 5 s
    // either way, the start, then forward again past what was played.
    std::vector<int32_t> jumps;
    for (int i = 0; i < 9; ++i) jumps.push_back(900);
    for (int i = 0; i < 4; ++i) jumps.push_back(-75);
    for (int i = 0; i < 4; ++i) jumps.push_back(75);
    for (int i = 0; i < 5; ++i) jumps.push_back(-900);
    jumps.push_back(-100000);  // Home
    for (int i = 0; i < 3; ++i) jumps.push_back(900);
    for (int i = 0; i < 3; ++i) jumps.push_back(-75);

    double worst = 0, total = 0, frameSeconds = 0;
    uint64_t seeks = 0, frames = 0;
    std::vector<uint8_t> pixels(640 * 480);
    for (auto _ : state) {
        Quorb* handle = QuorbOpen(path.c_str(), 0xFE000, 0);
        if (!handle) {
            state.SkipWithError("the file did not open");
            break;
        }
        QuorbSetDestination(handle, 0, 0, 640, 480, pixels.data(), 0);
        FrameSeeker seeker;
        seeker.Start(handle, pixels.data(), uint32_t(pixels.size()));
        // A few seconds played in order: the cost of a frame the usual way.
        auto start = Clock::now();
        for (int f = 0; f < 60; ++f) {
            QuorbDecodeFrame(handle);
            seeker.NoteDecodedFrame(handle);
            QuorbAdvance(handle);
        }
        frameSeconds += Since(start);
        frames += 60;
        int64_t shown = int64_t(handle->FrameNumber) - 1;
        for (int32_t jump : jumps) {
            int64_t target = std::clamp<int64_t>(shown + jump, 0, handle->Frames - 1);
            start = Clock::now();
            seeker.Seek(handle, uint32_t(target), nullptr);
            seeker.PrimeSound(handle);
            QuorbDecodeFrame(handle);
            seeker.NoteDecodedFrame(handle);
            double seconds = Since(start);
            QuorbAdvance(handle);
            shown = target;
            worst = std::max(worst, seconds);
            total += seconds;
            ++seeks;
        }
        QuorbClose(handle);
    }
    std::remove(path.c_str());
    double perFrame = frameSeconds / double(frames ? frames : 1);
    state.counters["seek_ms_mean"] = 1000 * total / double(seeks ? seeks : 1);
    state.counters["seek_ms_worst"] = 1000 * worst;
    state.counters["worst_seek_in_frames"] = worst / perFrame;
}
BENCHMARK(BM_SeekTenMinuteFile)->Unit(benchmark::kMillisecond)->Iterations(1);

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Arg 0: waits poll with 1 ms naps, as the player did; 1: it sleeps.
void BM_PlayTenSecondClip(benchmark::State& state) {
    std::string path = EncodeSprites("quorb_clip_bench.Qrb", 320, 240, 10);
    if (path.empty()) {
        state.SkipWithError("the encoder failed");
        return;
    }
    SelectWaveDevice("null");
    bool polling = state.range(0) == 0;
    std::vector<double> releases;
    size_t presentsSeen = 0;
    double cpu = 0, wall = 0, drain = 0;
    for (auto _ : state) {
        ResetPlayerSettings();
        ResetPlayLoop();
        ClearArgumentNames();
        ConfigureHeadlessDisplay(HeadlessConfig{});
        if (polling) SetHeadlessIdleHook([] { YieldBriefly(); });
        SetMessageSink([](void*, const char*, const char*, bool) {});
        releases.clear();
        presentsSeen = 0;
        auto start = Clock::now();
        SetHeadlessPumpHook([&] {
            size_t presents = HeadlessRecorded().presents.size();
            if (presents != presentsSeen) releases.push_back(Since(start));
            presentsSeen = presents;
        });
        const char* arguments[] = {path.c_str()};
        char commandText[kCommandTextSize];
        BuildPosixCommandText(commandText, 1, arguments);
        double cpuStart = CpuSeconds();
        PlayFiles(commandText);
        cpu += CpuSeconds() - cpuStart;
        wall += Since(start);
        if (!releases.empty()) drain += Since(start) - releases.back();
        SetHeadlessPumpHook(nullptr);
        SetHeadlessIdleHook(nullptr);
    }
    std::remove(path.c_str());
    // Intervals between releases against the frame period.
    double period = 0.06666, sum = 0, worst = 0;
    for (size_t i = 1; i < releases.size(); ++i) {
        double off = std::fabs(releases[i] - releases[i - 1] - period);
        sum += off;
        worst = std::max(worst, off);
    }
    size_t intervals = releases.size() > 1 ? releases.size() - 1 : 1;
    state.counters["core_percent"] = 100 * cpu / wall;
    state.counters["jitter_ms_mean"] = 1000 * sum / double(intervals);
    state.counters["jitter_ms_worst"] = 1000 * worst;
    state.counters["frames"] = double(releases.size());
    state.counters["drain_ms"] = 1000 * drain / double(state.iterations());
}
BENCHMARK(BM_PlayTenSecondClip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
