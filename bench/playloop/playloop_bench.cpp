// The player's own cost per frame on the headless screen: presenting a
// frame's changed rectangles, and the whole frame cycle of an encoded
// 320 x 240 file played as fast as possible. Both are reported as a ratio to
// copying one frame's pixels with memcpy, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "devices/recording_display.h"
#include "devices/scripted_rects.h"
#include "display/player_window.h"
#include "display/present.h"
#include "player/frame_present.h"
#include "player/command_line.h"
#include "player/decoder_calls.h"
#include "player/messages.h"
#include "player/play_loop.h"
#include "player/posix_arguments.h"
#include "player/summary_report.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;

double SecondsOf(const std::function<void()>& work, int reps) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Average over 2000 copies of one 8-bit frame, 320 * 240 = 76,800 bytes; the unit in which both
// benchmarks express their cost.
double MemcpySecondsPerFrame() {
    // Static, so that the lambda below can use them without a capture.
    static std::vector<uint8_t> from(kWidth * kHeight, 7), to(kWidth * kHeight);
    constexpr int kReps = 2000;
    return SecondsOf(
               [] {
                   std::memcpy(to.data(), from.data(), from.size());
                   benchmark::ClobberMemory();
               },
               kReps) /
           kReps;
}

void BM_PresentChangedRects(benchmark::State& state) {
    ConfigureHeadlessDisplay(HeadlessConfig{});
    SetMessageSink([](void*, const char*, const char*, bool) {});
    // Replaces an entry in a table shared by the whole program, so the real calls must be put back
    // at the end, before another benchmark plays a real file.
    PlayerDecoder.NextChangedRect = NextScriptedRect;
    OpenPlayerWindow(kWidth, kHeight, -1, -1, 0);
    Quorb handle{};
    uint32_t strips = uint32_t(state.range(0));
    // A frame whose changes are n strips spread over the picture.
    ScriptedRects& script = ScriptedChangedRects();
    script = {};
    for (uint32_t i = 0; i < strips; ++i) {
        // Rounds the top edge down to a multiple of 4. With 4 strips the tops are 0, 60, 120 and
        // 180, already multiples; with 7 strips of 34 lines the second would move from 34 to 32.
        int32_t y = int32_t(i * (kHeight / strips)) & ~3;
        script.rects.push_back({0, y, int32_t(kWidth), y + int32_t(kHeight / strips)});
    }
    double memcpySeconds = MemcpySecondsPerFrame();
    auto start = std::chrono::steady_clock::now();
    uint64_t frames = 0;
    for (auto _ : state) {
        // Rewinds the script, so that every pass presents the same rectangles.
        script.next = 0;
        PresentChangedRects(&handle);
        // Emptied each time, or the recorded presents would pile up over the iterations.
        HeadlessRecorded().presents.clear();
        ++frames;
    }
    double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    state.counters["ratio_to_memcpy"] = perFrame / memcpySeconds;
    ClosePlayerWindow();
    PlayerDecoder = RealDecoderCalls();
}
// One strip of 240 lines, 4 of 60 or 60 of 4: each covers the whole picture, so the results differ
// by the number of rectangles, not of pixels.
BENCHMARK(BM_PresentChangedRects)->Arg(1)->Arg(4)->Arg(60);

void BM_PlayEncodedFileAsFastAsPossible(benchmark::State& state) {
    quorbenc::SyntheticSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frames = 60;
    quorbenc::EncodedFile file;
    std::string error;
    quorbenc::EncodeFile(quorbenc::MakeSyntheticInput(quorbenc::SyntheticPicture::Sprites, settings, -6666,
                                                      quorbenc::SyntheticSound::Silence, {}),
                         &file, &error);
    const char* path = "playloop_bench.Qrb";
    quorbenc::WriteFileBytes(path, file.bytes, &error);
    double memcpySeconds = MemcpySecondsPerFrame();
    double seconds = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        // The player keeps its settings and loop state between calls, so each pass starts by
        // resetting them, outside the timed part.
        ResetPlayerSettings();
        ResetPlayLoop();
        ClearArgumentNames();
        ConfigureHeadlessDisplay(HeadlessConfig{});
        SetMessageSink([](void*, const char*, const char*, bool) {});
        const char* arguments[] = {path, "/F", "/T0"};
        char commandText[kCommandTextSize];
        BuildPosixCommandText(commandText, 3, arguments);
        // Only PlayFiles is timed for the ratio; the benchmark's own time column also includes the
        // resets and the command text.
        auto start = std::chrono::steady_clock::now();
        PlayFiles(commandText);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Counts the frames actually decoded instead of assuming 60 per pass.
        frames += LastPlayback.LastSummary.FramesDecoded;
    }
    // 600 frames in 0.06 s are 100 µs each; against a copy of 10 µs the ratio is 10. With no
    // frames decoded, the divisor becomes 1.
    state.counters["ratio_to_memcpy"] = seconds / double(frames ? frames : 1) / memcpySeconds;
    std::remove(path);
}
BENCHMARK(BM_PlayEncodedFileAsFastAsPossible)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
