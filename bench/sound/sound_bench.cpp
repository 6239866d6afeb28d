// A/V pacing and the cost of one wait poll.
//
// AvPacing plays a 60-second generated file through the whole frame cycle on
// a virtual clock and the virtual wave device, and measures for every frame
// the difference between the moment it is shown (its release) and the moment
// the device plays the start of its share of sound. Counters: MaxLagMs (the
// largest difference either way), FirstLagMs and LastLagMs (drift is their
// difference), PeriodMs (the bound the lag must stay within).
//
// MustWaitPoll* time one QuorbMustWait call that has to keep waiting, with
// sound (two services and a position query of the wave output driver on the
// virtual device) and without (the no-sound clock), both on the virtual
// clock, as a ratio to one read of the system's millisecond clock measured
// in the same run; on the system clock a poll adds its own clock reads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "sound/sound_track.h"
#include "devices/virtual_wave_device.h"
#include "sound/wave_device.h"
#include "sound/wave_out_driver.h"
#include "tests/sound/encoded_movie.h"

namespace {

using Clock = std::chrono::steady_clock;

// The virtual clock: moves when the bench says so, and by 1 ms every 64
// reads while something spins on it (a device probe), unless frozen.
struct VirtualClock {
    static inline uint32_t Now = 1000;
    static inline uint32_t Reads = 0;
    static inline bool Frozen = false;
    static uint32_t Read() {
        if (!Frozen && ++Reads >= 64) {
            Reads = 0;
            ++Now;
        }
        return Now;
    }
    static void Advance(uint32_t ms) {
        Now += ms;
        Reads = 0;
    }
};

constexpr uint32_t kPacingFrames = 900;  // 60 s at 15 frames a second
constexpr uint32_t kTrack0 = 1u << QUORB_OPEN_TRACK_SHIFT;

void AvPacing(benchmark::State& state) {
    quorbenc::TrackFormat format{11025, 8, 2, state.range(0) != 0};
    EncodedMovie movie = EncodeMovie("sound_bench", kPacingFrames, format, 64, 48);
    if (movie.Path.empty()) {
        state.SkipWithError("the encoder refused the file");
        return;
    }
    SetClockSource(VirtualClock::Read);
    SelectWaveDevice("virtual");
    double maxLag = 0, firstLag = 0, lastLag = 0, period = 0;
    for (auto _ : state) {
        ClearVirtualWaveHistory();
        Quorb* handle = QuorbOpen(movie.Path.c_str(), kTrack0 | QUORB_OPEN_PRELOAD, 0xFFFFFFFFu);
        if (!handle || handle->MasterTrack != 0) {
            state.SkipWithError("the file did not open with its sound");
            break;
        }
        std::vector<uint8_t> pixels(64 * 48);
        QuorbSetDestination(handle, 0, 0, 64, 48, pixels.data(), 0);
        SoundTrack* master = handle->Tracks[0];
        VirtualWaveRecord* device = LastVirtualWave();
        const double bytesPerMs = master->BytesPerSecond / 1000.0;
        const double share = master->FrameBytesX1024 / 1024.0;
        period = handle->FrameTime / 100.0;

        // Release time of every frame, and the device's played count at every
        // millisecond, so that the time each byte played can be looked up.
        std::vector<uint32_t> shownAt(kPacingFrames);
        std::vector<std::pair<uint32_t, uint64_t>> played;
        for (uint32_t frame = 0; frame < kPacingFrames; ++frame) {
            shownAt[frame] = VirtualClock::Now;
            QuorbDecodeFrame(handle);
            QuorbAdvance(handle);
            while (QuorbMustWait(handle)) {
                VirtualClock::Advance(1);
                played.emplace_back(VirtualClock::Now, VirtualWavePlayedAt(device, VirtualClock::Now));
            }
        }
        // The device's first 4 bytes are the probe. Frame k's sound starts at
        // byte k × share of the track.
        maxLag = 0;
        size_t sample = 0;
        for (uint32_t frame = 1; frame < kPacingFrames; ++frame) {
            double byte = 4 + frame * share;
            while (sample < played.size() && played[sample].second < byte) ++sample;
            if (sample == played.size()) break;
            // Interpolate inside the millisecond in which the byte played.
            double playedAt = played[sample].first -
                              (static_cast<double>(played[sample].second) - byte) / bytesPerMs;
            double lag = shownAt[frame] - playedAt;
            if (frame == 1) firstLag = lag;
            lastLag = lag;
            maxLag = std::fmax(maxLag, std::fabs(lag));
        }
        QuorbClose(handle);
        if (maxLag > period) state.SkipWithError("a frame was shown more than one period off its sound");
    }
    SetClockSource(nullptr);
    RemoveMovie(movie);
    state.counters["MaxLagMs"] = maxLag;
    state.counters["FirstLagMs"] = firstLag;
    state.counters["LastLagMs"] = lastLag;
    state.counters["PeriodMs"] = period;
}
BENCHMARK(AvPacing)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds of `count` reads of the system's millisecond clock.
double ClockReadSeconds(int64_t count) {
    SetClockSource(nullptr);
    auto start = Clock::now();
    for (int64_t i = 0; i < count; ++i) benchmark::DoNotOptimize(ClockMilliseconds());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void PollUntilStopped(benchmark::State& state, Quorb* handle) {
    constexpr int64_t kPolls = 1000;
    double pollSeconds = 0;
    int64_t polls = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int64_t i = 0; i < kPolls; ++i) benchmark::DoNotOptimize(QuorbMustWait(handle));
        pollSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        polls += kPolls;
    }
    ClockSource polled = VirtualClock::Read;
    double clockSeconds = ClockReadSeconds(polls);
    SetClockSource(polled);
    state.counters["NsPerPoll"] = pollSeconds * 1e9 / static_cast<double>(polls);
    state.counters["RatioToClockRead"] = pollSeconds / clockSeconds;
}

void MustWaitPollWithSound(benchmark::State& state) {
    EncodedMovie movie = EncodeMovie("sound_bench_poll", 30, {11025, 8, 2, false}, 64, 48);
    VirtualClock::Frozen = false;
    SetClockSource(VirtualClock::Read);
    SelectWaveDevice("virtual");
    Quorb* handle = QuorbOpen(movie.Path.c_str(), kTrack0 | QUORB_OPEN_PRELOAD, 0xFFFFFFFFu);
    if (!handle || handle->MasterTrack != 0) {
        state.SkipWithError("the file did not open with its sound");
        SetClockSource(nullptr);
        RemoveMovie(movie);
        return;
    }
    QuorbDecodeFrame(handle);
    // The clock stands still: every poll finds the frame not yet due.
    VirtualClock::Frozen = true;
    PollUntilStopped(state, handle);
    VirtualClock::Frozen = false;
    SetClockSource(VirtualClock::Read);
    QuorbClose(handle);
    SetClockSource(nullptr);
    RemoveMovie(movie);
}
BENCHMARK(MustWaitPollWithSound);

void MustWaitPollWithoutSound(benchmark::State& state) {
    EncodedMovie movie = EncodeMovie("sound_bench_poll_silent", 30, {11025, 8, 2, false}, 64, 48);
    VirtualClock::Frozen = true;
    SetClockSource(VirtualClock::Read);
    Quorb* handle = QuorbOpen(movie.Path.c_str(), QUORB_OPEN_PRELOAD, 0xFFFFFFFFu);
    if (!handle) {
        state.SkipWithError("the file did not open");
        SetClockSource(nullptr);
        RemoveMovie(movie);
        return;
    }
    QuorbDecodeFrame(handle);
    QuorbMustWait(handle);  // starts the clock: the frame is due a period from now
    PollUntilStopped(state, handle);
    SetClockSource(VirtualClock::Read);
    QuorbClose(handle);
    SetClockSource(nullptr);
    VirtualClock::Frozen = false;
    RemoveMovie(movie);
}
BENCHMARK(MustWaitPollWithoutSound);

}  // namespace

BENCHMARK_MAIN();
