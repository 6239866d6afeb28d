// Least-significant-bit-first bit stream writer: the first bit written is
// bit 0 of the first byte, and an n-bit field goes out with its bit 0 first.
// Every compressed stream of a file (tree block, video and audio chunks)
// is written with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorbenc {

struct BitWriter {
    std::vector<uint8_t> bytes;  // completed bytes
    uint64_t pending = 0;        // bits not yet moved into bytes, bit 0 first
    uint32_t pendingCount = 0;   // below 32 between calls
};

// Appends the low n bits of value (n from 0 to 32), bit 0 first.
inline void WriteBits(BitWriter& writer, uint32_t value, uint32_t n) {
    if (n == 0) return;
    uint64_t field = n == 32 ? value : (value & ((uint32_t(1) << n) - 1));
    writer.pending |= field << writer.pendingCount;
    writer.pendingCount += n;
    if (writer.pendingCount >= 32) {
        uint32_t word = uint32_t(writer.pending);
        const uint8_t out[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        writer.bytes.insert(writer.bytes.end(), out, out + 4);
        writer.pending >>= 32;
        writer.pendingCount -= 32;
    }
}

inline void WriteBit(BitWriter& writer, uint32_t bit) { WriteBits(writer, bit & 1, 1); }

// Number of bits written so far.
inline uint64_t BitCount(const BitWriter& writer) {
    return uint64_t(writer.bytes.size()) * 8 + writer.pendingCount;
}

// Completes the last byte with zero bits and pads with zero bytes to a
// multiple of `multiple` bytes; returns the finished bytes.
std::vector<uint8_t> FinishBits(BitWriter& writer, size_t multiple);

}  // namespace quorbenc
