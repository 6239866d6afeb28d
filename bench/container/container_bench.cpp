// Cost of stepping through a file's records (read, cut into chunks, palette)
// and of one palette chunk, each as a ratio to copying the same bytes with
// memcpy, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "container/container.h"
#include "container/file_builder.h"

namespace {

using namespace testfile;
using Clock = std::chrono::steady_clock;

// Both the builder and the stepping loop use this count, so each timed pass covers the whole file
// once.
constexpr uint32_t kFrames = 600;

// 600 frames of 2 to 6 KiB with a palette chunk and a plain audio chunk.
const std::string& BenchFile() {
    // Built on the first call only; later calls return the same path, so every benchmark run opens
    // one file and main knows what to delete.
    static std::string path = [] {
        QuorbFile file;
        file.AudioRate[0] = QUORB_RATE_PRESENT | 11025;
        for (uint32_t i = 0; i < kFrames; ++i) {
            Frame frame{0x03, PaletteChunk({0x9F, 0x20, 1, 2, 0x47, 100, 0xFF, 0xFF, 0xFF})};
            Bytes audio = AudioChunk(Pattern(736, static_cast<uint8_t>(i)));
            // The size varies from frame to frame within 2048 to 6143 bytes: frame 1 gets 3025,
            // frame 5 gets 2048 + 4885 % 4096 = 2837.
            Bytes video = Pattern(2048 + (i * 977) % 4096, static_cast<uint8_t>(i));
            frame.Record.insert(frame.Record.end(), audio.begin(), audio.end());
            frame.Record.insert(frame.Record.end(), video.begin(), video.end());
            file.Frames.push_back(frame);
        }
        return WriteTemporary(file.Build(), "bench");
    }();
    return path;
}

// Copies in pieces, the last one cut short: 10000 bytes by 4096 go as 4096, 4096 and 1808. The
// source offset wraps at 65536 - piece, so a full piece still ends inside the buffer; piece must
// therefore stay below 65536.
double MemcpySeconds(size_t bytes, size_t piece) {
    static std::vector<uint8_t> from(1 << 16, 1), to(1 << 16);
    auto start = Clock::now();
    for (size_t done = 0; done < bytes; done += piece) {
        size_t n = piece < bytes - done ? piece : bytes - done;
        std::memcpy(to.data(), from.data() + (done % (from.size() - piece)), n);
        benchmark::DoNotOptimize(to.data());
    }
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void SteppingThroughRecords(benchmark::State& state) {
    uint32_t extraBuffer = static_cast<uint32_t>(state.range(0));
    // Argument 0 measures a preloaded file, 65536 one opened without preloading and with that much
    // extra buffer.
    uint32_t flags = extraBuffer ? 0 : QUORB_OPEN_PRELOAD;
    double containerSeconds = 0, memcpySeconds = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        Quorb* handle = QuorbOpen(BenchFile().c_str(), flags, extraBuffer);
        if (!handle) {
            state.SkipWithError("open failed");
            return;
        }
        uint64_t passBytes = 0;
        // Opening and closing stay out of the ratio, though the library's own time and byte rate
        // include them.
        auto start = Clock::now();
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            passBytes += handle->RecordSize;
            // The step uses the size of the current frame, so it must come before the number goes
            // up.
            handle->Record += handle->FrameSizes[handle->FrameNumber];
            ++handle->FrameNumber;
            if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
            ParseFrameRecord(handle);
            BackgroundRead(handle);
        }
        containerSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        QuorbClose(handle);
        // The baseline copy would otherwise count in the reported time.
        state.PauseTiming();
        memcpySeconds += MemcpySeconds(passBytes, 4096);
        state.ResumeTiming();
        bytes += passBytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["RatioToMemcpy"] = containerSeconds / memcpySeconds;
}
BENCHMARK(SteppingThroughRecords)->Arg(0)->Arg(65536)->Unit(benchmark::kMillisecond);

void PaletteChunkDecode(benchmark::State& state) {
    Quorb handle{};
    // Every kind of command over the 256 entries.
    Bytes commands;
    for (int i = 0; i < 32; ++i) {
        commands.insert(commands.end(), {0x83, 0x42, static_cast<uint8_t>(i * 5), 0x15, 33, 12});
        commands.insert(commands.end(), {0x01, 2, 3});
    }
    Bytes chunk = PaletteChunk(commands);
    double decodeSeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // A thousand decodes for each pair of clock reads keep the clock's own cost small; the
        // reported time is thus for 1000 chunks.
        for (int i = 0; i < 1000; ++i) {
            DecodePaletteChunk(&handle, chunk.data(), chunk.data() + chunk.size());
            benchmark::DoNotOptimize(handle.Palette);
        }
        decodeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        rounds += 1000;
    }
    // One 768-byte copy for each decode: 3 iterations make 3000 decodes against 3000 copies.
    state.counters["RatioToMemcpy"] = decodeSeconds / MemcpySeconds(static_cast<size_t>(rounds) * 768, 768);
}
BENCHMARK(PaletteChunkDecode);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left out the stepping benchmark, this call first writes the file and then
    // removes it.
    std::remove(BenchFile().c_str());
    return 0;
}
