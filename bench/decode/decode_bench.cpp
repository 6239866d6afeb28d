// Decode throughput: frames of full blocks, two-colour blocks, noise-like
// full blocks with large trees and a typical mix at 320 x 240 and 640 x 480,
// reported per pixel and as a ratio to copying the same frame's pixels with
// memcpy in the same run; and audio chunk decoding per format, as a ratio to
// copying its PCM.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "decode/decoder_state.h"
#include "frame_fixture.h"
#include "tools/encoder/huffman.h"
#include "sound/audio_chunk.h"

namespace {

enum class Content { Full, TwoColor, Mix, TwoColorCoded, Noise };

// Trees as our encoder makes them: Huffman codes from how often each value
// is used, so frequent values get short codes and rare ones codes longer
// than the first-level tables.
TreeShape CodedShape(const std::vector<int32_t>& values, const std::map<int32_t, uint64_t>& uses) {
    std::vector<uint64_t> weights;
    for (int32_t value : values) weights.push_back(std::max<uint64_t>(1, uses.count(value) ? uses.at(value) : 0));
    std::vector<uint8_t> lengths = quorbenc::LimitedCodeLengths(weights, quorbenc::kMaxCodeLength);
    TreeShape shape = quorbenc::PreorderShape(lengths, quorbenc::CanonicalCodes(lengths));
    if (shape.empty()) return TreeShape{values[0]};  // a lone value: one leaf
    for (int32_t& item : shape)
        if (item != quorbenc::kShapeNode) item = values[size_t(item)];
    return shape;
}

// Skewed towards the low indices, the way a picture reuses a few colour
// pairs and masks often and many others rarely.
uint32_t SkewedIndex(std::mt19937& random, uint32_t count) {
    const double u = double(random()) / double(std::mt19937::max());
    return std::min<uint32_t>(count - 1, uint32_t(count * u * u * u));
}

std::vector<BlockRun> MakeRuns(Content content, uint32_t totalBlocks, std::mt19937& random) {
    std::vector<BlockRun> runs;
    uint32_t covered = 0;
    while (covered < totalBlocks) {
        BlockRun run{};
        uint32_t pick = random() % 100;
        if (content == Content::Full || content == Content::Noise)
            run.type = FullBlock;
        else if (content == Content::TwoColor || content == Content::TwoColorCoded)
            run.type = TwoColorBlock;
        else  // mostly unchanged picture, some flat areas, some detail
            run.type = pick < 55 ? SkipBlock : pick < 75 ? SolidBlock : pick < 93 ? TwoColorBlock : FullBlock;
        run.lengthIndex = content == Content::Mix && run.type == SkipBlock ? random() % 40 : random() % 12;
        uint32_t blocks = std::min<uint32_t>(RunLengthTable[run.lengthIndex], totalBlocks - covered);
        run.solidColor = uint8_t(random() % 64);
        for (uint32_t b = 0; b < blocks; ++b) {
            if (content == Content::TwoColorCoded) {
                const uint32_t pair = SkewedIndex(random, 576);
                run.values.push_back(uint16_t(pair % 24 | (pair / 24) << 8));
                run.values.push_back(uint16_t(SkewedIndex(random, 600) * 97));
            } else if (run.type == TwoColorBlock) {
                run.values.push_back(uint16_t(random() % 24 | (random() % 24) << 8));
                run.values.push_back(uint16_t(random() % 600 * 97));
            } else if (content == Content::Noise) {
                // Pairs of pixels from a picture of grain: some 16,000
                // distinct pairs, nearly as often each, so codes of 13 and
                // 14 bits, longer than any first-level table.
                for (int v = 0; v < 8; ++v) run.values.push_back(uint16_t(random() % 16000 * 4093));
            } else if (run.type == FullBlock) {
                for (int v = 0; v < 8; ++v) run.values.push_back(uint16_t(random() % 700 * 89));
            }
        }
        covered += RunLengthTable[run.lengthIndex];
        runs.push_back(std::move(run));
    }
    return runs;
}

// Decoding and copying the same bytes, timed in alternating rounds; the best
// round of each side counts, so a burst of outside load hits neither figure.
// The copy's target sits half a page away from its source: some processors
// copy far slower when the two are a few bytes apart modulo 4096, which would
// measure the allocator's layout instead of memcpy.
double RatioToMemcpy(const std::function<void()>& decode, const uint8_t* source, size_t bytes) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 7, kReps = 10;
    constexpr uintptr_t kPage = 4096;
    std::vector<uint8_t> targetArea(bytes + 2 * kPage);
    const uintptr_t base = reinterpret_cast<uintptr_t>(targetArea.data());
    const uintptr_t wanted = (reinterpret_cast<uintptr_t>(source) + kPage / 2) % kPage;
    uint8_t* target = targetArea.data() + (wanted - base % kPage + kPage) % kPage;
    double bestDecode = 1e30, bestCopy = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < kReps; ++i) decode();
        auto t1 = Clock::now();
        for (int i = 0; i < kReps; ++i) {
            std::memcpy(target, source, bytes);
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        bestDecode = std::min(bestDecode, std::chrono::duration<double>(t1 - t0).count());
        bestCopy = std::min(bestCopy, std::chrono::duration<double>(t2 - t1).count());
    }
    return bestDecode / bestCopy;
}

void DecodeFrame(benchmark::State& state, Content content, bool sixteen) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    std::mt19937 random(5);
    std::vector<BlockRun> runs = MakeRuns(content, (width / 4) * (height / 4), random);
    FrameCodec codec(runs, {}, content == Content::TwoColorCoded || content == Content::Noise ? CodedShape : nullptr);
    std::vector<uint8_t> chunk = codec.Chunk(runs);
    const int pixelBytes = sixteen ? 2 : 1;
    std::vector<uint8_t> buffer(size_t(width) * height * pixelBytes);
    for (auto& entry : DecoderColor16Table) entry = uint16_t(random());
    Quorb handle = MakeHandle(width, height);
    QuorbSetDestination(&handle, 0, 0, int32_t(width) * pixelBytes, int32_t(height), buffer.data(),
                        sixteen ? QUORB_DEST_RGB16 : 0);
    auto decode = [&] {
        DecodeVideoFrame(chunk.data(), uint32_t(chunk.size()), codec.trees.trees(), handle.Destination);
        benchmark::ClobberMemory();
    };
    for (auto _ : state) decode();
    const double pixels = double(width) * height;
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_memcpy"] = RatioToMemcpy(decode, buffer.data(), buffer.size());
    state.counters["chunk_bytes"] = double(chunk.size());
    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
}

void FullBlocks8(benchmark::State& s) { DecodeFrame(s, Content::Full, false); }
void TwoColorBlocks8(benchmark::State& s) { DecodeFrame(s, Content::TwoColor, false); }
void TwoColorBlocks8Coded(benchmark::State& s) { DecodeFrame(s, Content::TwoColorCoded, false); }
void TypicalMix8(benchmark::State& s) { DecodeFrame(s, Content::Mix, false); }
void NoiseBlocks8(benchmark::State& s) { DecodeFrame(s, Content::Noise, false); }
void FullBlocks16(benchmark::State& s) { DecodeFrame(s, Content::Full, true); }
void TypicalMix16(benchmark::State& s) { DecodeFrame(s, Content::Mix, true); }

BENCHMARK(FullBlocks8)->Args({320, 240})->Args({640, 480});
BENCHMARK(TwoColorBlocks8)->Args({320, 240})->Args({640, 480});
BENCHMARK(TwoColorBlocks8Coded)->Args({320, 240})->Args({640, 480});
BENCHMARK(TypicalMix8)->Args({320, 240})->Args({640, 480});
BENCHMARK(NoiseBlocks8)->Args({320, 240})->Args({640, 480});
BENCHMARK(FullBlocks16)->Args({320, 240});
BENCHMARK(TypicalMix16)->Args({320, 240});

// Audio: one second of a slowly wandering signal per format.
std::vector<uint8_t> EncodeAudio(bool stereo, bool sixteen, const std::vector<uint8_t>& pcm);

void DecodeAudio(benchmark::State& state) {
    const bool stereo = state.range(0) & 1, sixteen = state.range(0) & 2;
    const uint32_t frameBytes = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
    std::mt19937 random(3);
    std::vector<uint8_t> pcm(22050 / frameBytes * frameBytes);
    uint8_t level[4] = {128, 128, 0, 0};
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = level[i % frameBytes] += uint8_t(random() % 7 - 3);
    std::vector<uint8_t> chunk = EncodeAudio(stereo, sixteen, pcm);
    std::vector<uint8_t> ring(32768), area(8192);
    auto decode = [&] {
        DecodeAudioChunk(chunk.data(), uint32_t(pcm.size()), area.data(), ring.data(), ring.data() + ring.size(),
                         ring.data() + 4096);
        benchmark::ClobberMemory();
    };
    for (auto _ : state) decode();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pcm.size()));
    state.counters["x_memcpy"] = RatioToMemcpy(decode, pcm.data(), pcm.size());
}
BENCHMARK(DecodeAudio)->ArgName("format")->DenseRange(0, 3);

std::vector<uint8_t> EncodeAudio(bool stereo, bool sixteen, const std::vector<uint8_t>& pcm) {
    const uint32_t fs = (stereo ? 2 : 1) * (sixteen ? 2 : 1), channels = stereo ? 2 : 1;
    std::vector<std::vector<uint8_t>> deltas;
    for (size_t f = fs; f + fs <= pcm.size(); f += fs) {
        std::vector<uint8_t> d;
        for (uint32_t c = 0; c < channels; ++c) {
            if (sixteen) {
                uint16_t now = uint16_t(pcm[f + 2 * c] | pcm[f + 2 * c + 1] << 8);
                uint16_t before = uint16_t(pcm[f - fs + 2 * c] | pcm[f - fs + 2 * c + 1] << 8);
                d.push_back(uint8_t(now - before));
                d.push_back(uint8_t((now - before) >> 8));
            } else {
                d.push_back(uint8_t(pcm[f + c] - pcm[f - fs + c]));
            }
        }
        deltas.push_back(d);
    }
    BitWriter out;
    out.Put(1, 1);
    out.Put(stereo, 1);
    out.Put(sixteen, 1);
    std::vector<std::map<int32_t, std::string>> codes(fs);
    for (uint32_t t = 0; t < fs; ++t) {
        std::set<int32_t> used;
        for (auto& d : deltas) used.insert(d[t]);
        TreeShape shape = Balanced(std::vector<int32_t>(used.begin(), used.end()));
        out.Put(1, 1);
        WriteByteTree(out, shape);
        codes[t] = Codes(shape);
    }
    for (uint32_t i = fs; i-- > 0;) out.Put(pcm[i], 8);
    for (auto& d : deltas)
        for (uint32_t t = 0; t < fs; ++t) out.PutBits(codes[t].at(d[t]));
    out.Pad(4);
    return CompressedAudioChunk(out, uint32_t(pcm.size()));
}

}  // namespace

BENCHMARK_MAIN();
