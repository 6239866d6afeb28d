// The four block writers: 8-bit or 16-bit pixels, each decoded row once or
// twice. Chosen per frame as template arguments of the frame loop, so no
// mode is tested inside the block loops.
#pragma once

#include <cstdint>
#include <cstring>

#include "decode/decoder_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Pixel masks of a row of a two-colour block in 16-bit form: bit c of the
// nibble sets pixel c.
struct TwoColorMasks {
    uint64_t halves[16];
    constexpr TwoColorMasks() : halves() {
        for (uint32_t n = 0; n < 16; ++n)
            for (uint32_t c = 0; c < 4; ++c)
                if (n & (1u << c)) halves[n] |= uint64_t(0xFFFF) << (16 * c);
    }
};
inline constexpr TwoColorMasks kTwoColorMasks{};

// Byte masks of two rows of 8-bit pixels, one mask byte: the low
// nibble's row in the low 32 bits, the high nibble's in the high 32 bits.
struct TwoRowMasks {
    uint64_t bytes[256];
    constexpr TwoRowMasks() : bytes() {
        for (uint32_t n = 0; n < 256; ++n)
            for (uint32_t c = 0; c < 8; ++c)
                if (n & (1u << c)) bytes[n] |= uint64_t(0xFF) << (8 * c);
    }
};
inline constexpr TwoRowMasks kTwoRowMasks{};

inline void Store32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
inline void Store64(uint8_t* at, uint64_t value) { std::memcpy(at, &value, 8); }

// The four rows of an 8-bit two-colour block: pixel (c, r) is the high
// colour (colors bits 8-15) where bit 4r + c of the mask is set, else the
// low one. Each row goes to `copies` destination rows rowStep apart, rows
// lineStep apart. Written once with 64-bit integers and once with SSE2,
// which leaves the integer units to the bit reader; both give the same bytes.
[[gnu::always_inline]] inline void TwoColorRows8Plain(uint8_t* at, int32_t rowStep, int32_t lineStep,
                                                     int copies, uint32_t colors, uint32_t mask) {
    // Two rows per mask byte: low colour, with the bits that differ flipped
    // where the mask selects the high one.
    const uint64_t low = (colors & 0xFF) * 0x0101010101010101ull;
    const uint64_t flip = ((colors ^ (colors >> 8)) & 0xFF) * 0x0101010101010101ull;
    const uint64_t top = low ^ (flip & kTwoRowMasks.bytes[mask & 0xFF]);
    const uint64_t bottom = low ^ (flip & kTwoRowMasks.bytes[(mask >> 8) & 0xFF]);
    const uint32_t rows[4] = {uint32_t(top), uint32_t(top >> 32), uint32_t(bottom), uint32_t(bottom >> 32)};
    for (int r = 0; r < 4; ++r, at += lineStep)
        for (int c = 0; c < copies; ++c) Store32(at + c * rowStep, rows[r]);
}

#if defined(__SSE2__)
inline constexpr bool kHaveTwoColorRows8Vector = true;
[[gnu::always_inline]] inline void TwoColorRows8Vector(uint8_t* at, int32_t rowStep, int32_t lineStep,
                                                      int copies, uint32_t colors, uint32_t mask) {
    // Mask byte 0 spread over bytes 0-7, byte 1 over bytes 8-15, then each
    // byte tested against its own bit.
    const __m128i bitOfByte = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    __m128i select = _mm_cvtsi32_si128(static_cast<int>(mask & 0xFFFF));
    select = _mm_unpacklo_epi8(select, select);
    select = _mm_unpacklo_epi16(select, select);
    select = _mm_unpacklo_epi32(select, select);
    select = _mm_cmpeq_epi8(_mm_and_si128(select, bitOfByte), bitOfByte);
    __m128i pair = _mm_cvtsi32_si128(static_cast<int>(colors & 0xFFFF));
    pair = _mm_unpacklo_epi8(pair, pair);
    const __m128i low = _mm_shuffle_epi32(_mm_shufflelo_epi16(pair, 0x00), 0);
    const __m128i high = _mm_shuffle_epi32(_mm_shufflelo_epi16(pair, 0x55), 0);
    __m128i rows = _mm_or_si128(_mm_andnot_si128(select, low), _mm_and_si128(select, high));
    for (int r = 0; r < 4; ++r, at += lineStep) {
        for (int c = 0; c < copies; ++c) _mm_storeu_si32(at + c * rowStep, rows);
        rows = _mm_shuffle_epi32(rows, 0x39);  // the next row down to bytes 0-3
    }
}
#else
inline constexpr bool kHaveTwoColorRows8Vector = false;
#endif

template <bool Sixteen, bool Doubled>
struct BlockWriter {
    static constexpr int32_t kPixelBytes = Sixteen ? 2 : 1;
    static constexpr int32_t kBlockBytes = 4 * kPixelBytes;
    static constexpr int32_t kRowsPerLine = Doubled ? 2 : 1;  // destination rows per decoded row

    // One decoded row of four palette indices, packed little-endian.
    [[gnu::always_inline]] static void Row(uint8_t* at, int32_t rowStep, uint32_t indices) {
        if constexpr (Sixteen) {
            const uint16_t* table = DecoderColor16Table;
            uint64_t pixels = uint64_t(table[indices & 0xFF]) | (uint64_t(table[(indices >> 8) & 0xFF]) << 16) |
                              (uint64_t(table[(indices >> 16) & 0xFF]) << 32) |
                              (uint64_t(table[indices >> 24]) << 48);
            Store64(at, pixels);
            if constexpr (Doubled) Store64(at + rowStep, pixels);
        } else {
            Store32(at, indices);
            if constexpr (Doubled) Store32(at + rowStep, indices);
        }
    }

    // Pixel (c, r) is the high colour where bit 4r + c of the mask is set.
    [[gnu::always_inline]] static void TwoColor(uint8_t* at, int32_t rowStep, uint32_t colors, uint32_t mask) {
        const int32_t lineStep = rowStep * kRowsPerLine;
        if constexpr (Sixteen) {
            uint64_t low = DecoderColor16Table[colors & 0xFF] * 0x0001000100010001ull;
            uint64_t high = DecoderColor16Table[(colors >> 8) & 0xFF] * 0x0001000100010001ull;
            for (int r = 0; r < 4; ++r, at += lineStep, mask >>= 4) {
                uint64_t select = kTwoColorMasks.halves[mask & 15];
                uint64_t pixels = (low & ~select) | (high & select);
                Store64(at, pixels);
                if constexpr (Doubled) Store64(at + rowStep, pixels);
            }
        } else {
#if defined(__SSE2__)
            TwoColorRows8Vector(at, rowStep, lineStep, kRowsPerLine, colors, mask);
#else
            TwoColorRows8Plain(at, rowStep, lineStep, kRowsPerLine, colors, mask);
#endif
        }
    }

    // blocks whole blocks of one colour, all in the current block row.
    static void Solid(uint8_t* at, int32_t rowStep, uint32_t blocks, uint8_t color) {
        const uint32_t pixels = blocks * 4;
        for (int r = 0; r < 4 * kRowsPerLine; ++r, at += rowStep) {
            if constexpr (Sixteen) {
                uint64_t four = DecoderColor16Table[color] * 0x0001000100010001ull;
                for (uint32_t p = 0; p < pixels; p += 4) Store64(at + 2 * p, four);
            } else {
                std::memset(at, color, pixels);
            }
        }
    }
};
