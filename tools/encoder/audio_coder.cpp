/*
 * Turns PCM into one chunk, either copied behind its length word or coded as deltas. The coded
 * form takes two passes over the sample frames: the first counts the deltas for each byte position
 * and builds the trees, the second writes the codes. Both passes must get their deltas from
 * FrameDeltas, or a value could turn up that has no leaf in its tree.
 */
#include "audio_coder.h"

#include <array>
#include <cstring>

#include "bit_writer.h"
#include "byte_tree.h"

namespace quorbenc {
namespace {

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Delta bytes of sample frame i (i >= 1) in tree order.
void FrameDeltas(const TrackFormat& format, const uint8_t* pcm, uint32_t i, uint8_t* deltas) {
    uint32_t frameBytes = SampleFrameBytes(format);
    const uint8_t* now = pcm + size_t(i) * frameBytes;
    const uint8_t* before = now - frameBytes;
    if (format.bits == 8) {
        for (uint32_t c = 0; c < format.channels; ++c) deltas[c] = uint8_t(now[c] - before[c]);
        return;
    }
    for (uint32_t c = 0; c < format.channels; ++c) {
        uint32_t a = now[2 * c] | (uint32_t(now[2 * c + 1]) << 8);
        uint32_t b = before[2 * c] | (uint32_t(before[2 * c + 1]) << 8);
        // The whole sample is subtracted before it is split, so the borrow reaches the high byte:
        // 0x0100 after 0x00FF gives 1, stored as 1 and 0, where bytewise differences would give 1
        // and 1. The mask keeps the result modulo 65536.
        uint32_t d = (a - b) & 0xFFFF;
        deltas[2 * c] = uint8_t(d);
        deltas[2 * c + 1] = uint8_t(d >> 8);
    }
}

std::vector<uint8_t> CompressedChunk(const TrackFormat& format, const uint8_t* pcm, uint32_t count) {
    uint32_t frameBytes = SampleFrameBytes(format);
    uint32_t frames = count / frameBytes;
    uint32_t treeCount = frameBytes;  // one tree per byte of a sample frame
    std::array<std::array<uint64_t, 256>, 4> weights{};
    uint8_t deltas[4];
    for (uint32_t i = 1; i < frames; ++i) {
        FrameDeltas(format, pcm, i, deltas);
        for (uint32_t t = 0; t < treeCount; ++t) weights[t][deltas[t]]++;
    }
    std::array<ByteTreeCode, 4> trees;
    // With fewer than two sample frames the weights are all zero, and each tree is still built and
    // described as the single leaf 0.
    for (uint32_t t = 0; t < treeCount; ++t) trees[t] = BuildByteTree(weights[t]);

    BitWriter writer;
    writer.bytes.reserve(count / 2 + 64);
    WriteBit(writer, 1);
    WriteBit(writer, format.channels == 2);
    WriteBit(writer, format.bits == 16);
    for (uint32_t t = 0; t < treeCount; ++t) {
        WriteBit(writer, 1);
        WriteByteTreeDescription(writer, trees[t]);
    }
    if (frames > 0) {
        // Testing before decrementing lets the unsigned index reach 0 and stop: four bytes go out
        // as 3, 2, 1, 0.
        for (uint32_t b = frameBytes; b-- > 0;) WriteBits(writer, pcm[b], 8);
    }
    for (uint32_t i = 1; i < frames; ++i) {
        FrameDeltas(format, pcm, i, deltas);
        for (uint32_t t = 0; t < treeCount; ++t) WriteByteCode(writer, trees[t], deltas[t]);
    }
    std::vector<uint8_t> stream = FinishBits(writer, 4);
    std::vector<uint8_t> chunk(8 + stream.size());
    PutWord(chunk, 0, uint32_t(chunk.size()));
    // Counts whole sample frames only, so a trailing partial one is neither coded nor announced.
    PutWord(chunk, 4, frames * frameBytes);
    std::memcpy(chunk.data() + 8, stream.data(), stream.size());
    return chunk;
}

}  // namespace

std::vector<uint8_t> WriteAudioChunk(const TrackFormat& format, const uint8_t* pcm, uint32_t count) {
    if (format.compressed) return CompressedChunk(format, pcm, count);
    // Rounds down to whole words: 10 bytes of PCM store 8, in a chunk of 12.
    uint32_t stored = count & ~3u;
    std::vector<uint8_t> chunk(4 + size_t(stored));
    PutWord(chunk, 0, uint32_t(chunk.size()));
    if (stored) std::memcpy(chunk.data() + 4, pcm, stored);
    return chunk;
}

}  // namespace quorbenc
