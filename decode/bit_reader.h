// The bit reader shared by the tree unpacker and the audio decoder: bits are
// taken least significant bit first from consecutive bytes. It never reads
// outside [data, data + size); past the end it delivers zero bits, and
// Overrun() tells when more bits were consumed than the data holds.
#pragma once

#include <cstdint>
#include <cstring>

// Streams are little-endian; so are the processors we build for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian loads");

struct BitReader {
    const uint8_t* data;
    uint32_t size;      // bytes the reader may touch
    uint32_t position;  // next byte to load (may pass size; nothing is read there)
    uint32_t bits;      // buffered bits, next bit in bit 0
    uint32_t count;     // number of buffered bits (0 to 32)
};

inline void StartBitReader(BitReader& reader, const uint8_t* data, uint32_t size) {
    reader.data = data;
    reader.size = size;
    reader.position = 0;
    reader.bits = 0;
    reader.count = 0;
}

// Loads byteCount (2 or 4) little-endian bytes, zero past the end.
inline uint32_t LoadStreamBytes(const BitReader& reader, uint32_t byteCount) {
    uint32_t value = 0;
    if (reader.position <= reader.size && reader.size - reader.position >= byteCount) {
        const uint8_t* p = reader.data + reader.position;
        if (byteCount == 4) {
            uint32_t word;
            std::memcpy(&word, p, 4);
            return word;
        }
        uint16_t half;
        std::memcpy(&half, p, 2);
        return half;
    }
    for (uint32_t i = 0; i < byteCount; ++i) {
        uint32_t at = reader.position + i;
        if (at >= reader.position && at < reader.size) value |= uint32_t(reader.data[at]) << (8 * i);
    }
    return value;
}

inline uint32_t ReadBit(BitReader& reader) {
    if (reader.count == 0) {
        // Ran dry while reading single bits: take a whole 32-bit word.
        reader.bits = LoadStreamBytes(reader, 4);
        reader.position += 4;
        reader.count = 32;
    }
    uint32_t bit = reader.bits & 1;
    reader.bits >>= 1;
    --reader.count;
    return bit;
}

// An n-bit field (n from 1 to 16), first bit read as bit 0.
inline uint32_t ReadBits(BitReader& reader, uint32_t n) {
    if (reader.count < n) {
        reader.bits |= LoadStreamBytes(reader, 2) << reader.count;
        reader.position += 2;
        reader.count += 16;
    }
    uint32_t value = reader.bits & ((1u << n) - 1);
    reader.bits = n == 32 ? 0 : reader.bits >> n;
    reader.count -= n;
    return value;
}

inline uint64_t BitsConsumed(const BitReader& reader) {
    return uint64_t(reader.position) * 8 - reader.count;
}

inline bool Overrun(const BitReader& reader) {
    return BitsConsumed(reader) > uint64_t(reader.size) * 8;
}
