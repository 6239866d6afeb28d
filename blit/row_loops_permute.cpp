// Modes 6 and 9 for processors whose 512-bit vectors also permute bytes
// across the whole register: 64 source pixels per step, each looked up in
// 256-byte tables held in four registers (the colours' low and high bytes,
// the palette's halved channels). The source bytes are put in an order
// first such that the byte and word interleaves of the in-lane unpacks give
// the pixels back in their places. A row's last step may overlap the one
// before; both write the same pixels. Nothing outside the rectangle is read
// or written.
#include <cstring>

#include "blit/pair_tables.h"
#include "blit/row_loops.h"
#include "blit/smooth_rows.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define PERMUTE_LOOP __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace {

constexpr int32_t kStep = 64;

// 256 bytes in four registers.
struct ByteTable {
    __m512i part[4];
};

PERMUTE_LOOP inline ByteTable LoadTable(const uint8_t* bytes) {
    return {{_mm512_loadu_si512(bytes), _mm512_loadu_si512(bytes + 64), _mm512_loadu_si512(bytes + 128),
             _mm512_loadu_si512(bytes + 192)}};
}

// upperHalf: the indices with bit 7 set.
PERMUTE_LOOP inline __m512i Lookup(const ByteTable& table, __m512i index, __mmask64 upperHalf) {
    const __m512i low = _mm512_permutex2var_epi8(table.part[0], index, table.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(table.part[2], index, table.part[3]);
    return _mm512_mask_blend_epi8(upperHalf, low, high);
}

// The order of the source bytes: byte i of the register holds the pixel
// order[i] of the step.
PERMUTE_LOOP inline __m512i Ordered(const uint8_t* src, __m512i order) {
    return _mm512_permutexvar_epi8(order, _mm512_loadu_si512(src));
}

// Mode 6: the low and high bytes of each colour, interleaved by the two
// byte unpacks, which take bytes 0-7 and 8-15 of each 128-bit lane; so lane
// j holds pixels 8j to 8j + 7 in its first half and 32 + 8j on in its second.
PERMUTE_LOOP __m512i MapOrder() {
    alignas(64) uint8_t order[kStep];
    for (int i = 0; i < kStep; ++i) {
        const int lane = i / 16, half = i % 16 / 8, r = i % 8;
        order[i] = uint8_t(32 * half + 8 * lane + r);
    }
    return _mm512_load_si512(order);
}

PERMUTE_LOOP void MapStep(uint8_t* dest, const uint8_t* src, const ByteTable& low, const ByteTable& high,
                          __m512i order) {
    const __m512i index = Ordered(src, order);
    const __mmask64 upperHalf = _mm512_movepi8_mask(index);
    const __m512i l = Lookup(low, index, upperHalf), h = Lookup(high, index, upperHalf);
    _mm512_storeu_si512(dest, _mm512_unpacklo_epi8(l, h));
    _mm512_storeu_si512(dest + 64, _mm512_unpackhi_epi8(l, h));
}

// Mode 9: the halved channels of a step's pixels, their left neighbours and
// the pixels above.
struct Halves {
    __m512i red, green, blue;
};

PERMUTE_LOOP inline Halves HalvesOf(const ByteTable tables[3], __m512i index) {
    const __mmask64 upperHalf = _mm512_movepi8_mask(index);
    return {Lookup(tables[0], index, upperHalf), Lookup(tables[1], index, upperHalf),
            Lookup(tables[2], index, upperHalf)};
}

// The low and high bytes of the entries of pairs whose halves add to
// (red, green, blue); each sum fits its byte (two halves are at most 254).
// Word shifts move bits across a byte pair's boundary, which the masks drop.
struct PixelBytes {
    __m512i low, high;
};

template <bool Rgb565>
PERMUTE_LOOP inline PixelBytes Pack(__m512i red, __m512i green, __m512i blue) {
    // 0xE4: the first operand where the third is set, else the second;
    // 0xEC: the first where the third is set, or the second.
    const __m512i greenLow = _mm512_slli_epi16(green, Rgb565 ? 3 : 2);
    const __m512i low = _mm512_ternarylogic_epi32(greenLow, _mm512_srli_epi16(blue, 3), _mm512_set1_epi8(char(0xE0)),
                                                  0xE4);
    if (Rgb565) {
        return {low, _mm512_ternarylogic_epi32(red, _mm512_srli_epi16(green, 5), _mm512_set1_epi8(char(0xF8)), 0xE4)};
    }
    const __m512i greenHigh = _mm512_srli_epi16(_mm512_and_si512(green, _mm512_set1_epi8(char(0xC0))), 6);
    return {low, _mm512_ternarylogic_epi32(_mm512_srli_epi16(red, 1), greenHigh, _mm512_set1_epi8(0x7C), 0xEC)};
}

template <bool Rgb565>
PERMUTE_LOOP inline PixelBytes PairEntries(const Halves& a, const Halves& b) {
    return Pack<Rgb565>(_mm512_add_epi8(a.red, b.red), _mm512_add_epi8(a.green, b.green),
                        _mm512_add_epi8(a.blue, b.blue));
}

// The words of two entries side by side, the first left: after the byte
// unpacks each lane holds its bytes 0-7 and 8-15 as words, and after the
// word unpacks each lane holds pixel pairs of its bytes 0-3, 4-7, 8-11 and
// 12-15. Lane j's bytes 4q to 4q + 3 are therefore pixels 16q + 4j on.
PERMUTE_LOOP __m512i SmoothOrder() {
    alignas(64) uint8_t order[kStep];
    for (int i = 0; i < kStep; ++i) {
        const int lane = i / 16, quarter = i % 16 / 4, r = i % 4;
        order[i] = uint8_t(16 * quarter + 4 * lane + r);
    }
    return _mm512_load_si512(order);
}

PERMUTE_LOOP inline void StorePairs(uint8_t* at, const PixelBytes& left, const PixelBytes& right) {
    const __m512i leftFirst = _mm512_unpacklo_epi8(left.low, left.high);
    const __m512i leftSecond = _mm512_unpackhi_epi8(left.low, left.high);
    const __m512i rightFirst = _mm512_unpacklo_epi8(right.low, right.high);
    const __m512i rightSecond = _mm512_unpackhi_epi8(right.low, right.high);
    _mm512_storeu_si512(at, _mm512_unpacklo_epi16(leftFirst, rightFirst));
    _mm512_storeu_si512(at + 64, _mm512_unpackhi_epi16(leftFirst, rightFirst));
    _mm512_storeu_si512(at + 128, _mm512_unpacklo_epi16(leftSecond, rightSecond));
    _mm512_storeu_si512(at + 192, _mm512_unpackhi_epi16(leftSecond, rightSecond));
}

template <bool Rgb565>
PERMUTE_LOOP void SmoothStep16(uint8_t* upper, uint8_t* lower, const uint8_t* src, const uint8_t* above,
                               const ByteTable tables[3], __m512i order) {
    const Halves c = HalvesOf(tables, Ordered(src, order));
    const Halves l = HalvesOf(tables, Ordered(src - 1, order));
    const Halves u = HalvesOf(tables, Ordered(above, order));
    StorePairs(upper, PairEntries<Rgb565>(l, u), PairEntries<Rgb565>(c, u));
    StorePairs(lower, PairEntries<Rgb565>(c, l), PairEntries<Rgb565>(c, c));
}

template <bool Rgb565>
PERMUTE_LOOP void SmoothRows16Permute(const ScaleRows& rows, const uint16_t* pairs, const uint8_t* palette) {
    alignas(64) uint8_t halves[3][256];
    for (int i = 0; i < 256; ++i)
        for (int channel = 0; channel < 3; ++channel) halves[channel][i] = palette[3 * i + channel] >> 1;
    const ByteTable tables[3] = {LoadTable(halves[0]), LoadTable(halves[1]), LoadTable(halves[2])};
    const __m512i order = SmoothOrder();
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    // Steps from pixel 1 on (pixel 0 is its own left neighbour), the last
    // one ending at the row's end.
    const bool steps = rows.width >= kStep + 1;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        SmoothRowSpan(upper, lower, src, above, pairs, 0, steps ? 1 : rows.width);
        for (int32_t x = 1; steps && x < rows.width; x += kStep) {
            if (x + kStep > rows.width) x = rows.width - kStep;
            SmoothStep16<Rgb565>(upper + 4 * x, lower + 4 * x, src + x, above + x, tables, order);
        }
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

}  // namespace

PERMUTE_LOOP void MapRows16Permute(const ScaleRows& rows, const uint16_t* colors) {
    alignas(64) uint8_t bytes[2][256];
    for (int i = 0; i < 256; ++i) {
        bytes[0][i] = uint8_t(colors[i]);
        bytes[1][i] = uint8_t(colors[i] >> 8);
    }
    const ByteTable low = LoadTable(bytes[0]), high = LoadTable(bytes[1]);
    const __m512i order = MapOrder();
    uint8_t* dest = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        if (rows.width < kStep) {
            for (int32_t x = 0; x < rows.width; ++x) std::memcpy(dest + 2 * x, &colors[src[x]], 2);
        }
        for (int32_t x = 0; rows.width >= kStep && x < rows.width; x += kStep) {
            if (x + kStep > rows.width) x = rows.width - kStep;
            MapStep(dest + 2 * x, src + x, low, high, order);
        }
        dest += rows.destPitch;
        src += rows.srcPitch;
    }
}

void SmoothRows16Permute(const ScaleRows& rows, const uint16_t* pairs, const uint8_t* palette, bool rgb565) {
    if (rgb565)
        SmoothRows16Permute<true>(rows, pairs, palette);
    else
        SmoothRows16Permute<false>(rows, pairs, palette);
}

#endif
