// The frame decoder's vector-unit variant of the bit reader: up to 64 bits
// buffered, topped up before table lookups. It consumes exactly the bits the
// plain reader does; only the loads differ. Like the plain reader it never
// reads outside [data, data + size) and delivers zero bits past the end.
#pragma once

#include <cstdint>
#include <cstring>

struct WideBitReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t fastPositions;  // positions below this have 8 bytes left
    uint32_t position;
    uint64_t bits;
    // Buffered bits in the low 6 bits (0 to 63). The bits above are whatever
    // subtracting whole table entries left there (SkipEntry), so every use
    // masks first; a borrow never reaches down into the low bits.
    uint32_t count;
};

inline uint32_t Buffered(const WideBitReader& reader) { return reader.count & 63; }

inline void StartWideBitReader(WideBitReader& reader, const uint8_t* data, uint32_t size) {
    reader.data = data;
    reader.size = size;
    reader.fastPositions = size >= 8 ? size - 7 : 0;
    reader.position = 0;
    reader.bits = 0;
    reader.count = 0;
}

// 32 more bits; only with fewer than 32 buffered.
[[gnu::always_inline]] inline void RefillWide(WideBitReader& reader) {
    uint32_t value = 0;
    if (reader.position <= reader.size && reader.size - reader.position >= 4) {
        std::memcpy(&value, reader.data + reader.position, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        value = __builtin_bswap32(value);
#endif
    } else {
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t at = reader.position + i;
            if (at >= reader.position && at < reader.size) value |= uint32_t(reader.data[at]) << (8 * i);
        }
    }
    reader.bits |= uint64_t(value) << Buffered(reader);
    reader.position += 4;
    reader.count = Buffered(reader) + 32;
}

// Tops the buffer up to 56 bits or more: one 8-byte load while the chunk
// has 8 bytes left, no branch on the code lengths; byte by byte near the
// end, so that the guarantee holds there too.
[[gnu::always_inline]] inline void TopUpWide(WideBitReader& reader) {
    if (reader.position < reader.fastPositions) [[likely]] {
        uint64_t value;
        std::memcpy(&value, reader.data + reader.position, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        value = __builtin_bswap64(value);
#endif
        reader.bits |= value << Buffered(reader);
        reader.position += (~reader.count & 63) >> 3;
        reader.count |= 56;
        return;
    }
    while (Buffered(reader) < 56) {
        if (reader.position < reader.size) reader.bits |= uint64_t(reader.data[reader.position]) << Buffered(reader);
        ++reader.position;
        reader.count += 8;
    }
}

// The frame decoder tops up before every four table lookups, so a peek
// needs no check: a top-up leaves 56 bits or more, a first-level lookup
// takes at most 14, and a longer code tops up again before its second-level
// lookup and after its walk.
inline uint32_t PeekBits(WideBitReader& reader, uint32_t n) {
    return static_cast<uint32_t>(reader.bits) & ((1u << n) - 1);
}
inline void SkipBits(WideBitReader& reader, uint32_t n) {
    reader.bits >>= n;
    reader.count -= n;
}
// Consumes the bits a first-level table entry used: its low 6 bits, which
// is all a 64-bit shift looks at, and the count keeps only those too.
inline void SkipEntry(WideBitReader& reader, uint32_t entry) {
    reader.bits >>= (entry & 63);
    reader.count -= entry;
}
[[gnu::always_inline]] inline uint32_t ReadBit(WideBitReader& reader) {
    // Codes longer than 32 bits do not occur in written files; refilling
    // here keeps them decoding the same bits anyway.
    if (Buffered(reader) == 0) RefillWide(reader);
    uint32_t bit = static_cast<uint32_t>(reader.bits) & 1;
    reader.bits >>= 1;
    --reader.count;
    return bit;
}
inline uint64_t BitsConsumed(const WideBitReader& reader) {
    return uint64_t(reader.position) * 8 - Buffered(reader);
}
inline bool Overrun(const WideBitReader& reader) {
    return BitsConsumed(reader) > uint64_t(reader.size) * 8;
}
