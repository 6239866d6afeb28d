// The 16-bit 1x and the smoothing loops in their vector forms. Where the
// processor has 512-bit vectors with byte and word operations (detected
// once per process) they take 16 or 32 source pixels per step: colours by
// in-register table permutes, 8-bit pair-table entries by gathers, 16-bit
// ones worked out from halved channels. Elsewhere mode
// 6 inserts eight looked-up colours into one 128-bit store and smoothing
// keeps the plain loop. Row ends go pixel by pixel; nothing outside the
// rectangle is read or written, the pair table included.
#include <cstring>

#include "blit/pair_tables.h"
#include "blit/row_loops.h"
#include "blit/smooth_rows.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

// GCC's 512-bit intrinsics start from deliberately undefined registers,
// which its flow analysis reports as uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VECTOR_LOOP __attribute__((target("sse2")))
#define WIDE_LOOP __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace {

// 0 before the first look, then 1 without the wide vectors, 2 with them. A
// plain word rather than a guarded static: the blit library needs nothing
// but the C library, and two threads looking at once find the same answer.
int wideVectors = 0;

bool HaveWideVectors() {
    if (wideVectors == 0)
        wideVectors = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vl")
                          ? 2
                          : 1;
    return wideVectors == 2;
}

void MapTail(uint8_t* dest, const uint8_t* src, const uint16_t* colors, int32_t from, int32_t to) {
    for (int32_t x = from; x < to; ++x) std::memcpy(dest + 2 * x, &colors[src[x]], 2);
}

// 32 pixels per step: the 256 colours live in eight registers; a two-table
// permute picks among 64 of them by the index's low six bits, and its top
// two bits choose among the four results.
WIDE_LOOP void MapRows16Wide(const ScaleRows& rows, const uint16_t* colors) {
    __m512i table[8];
    for (int i = 0; i < 8; ++i) table[i] = _mm512_loadu_si512(colors + 32 * i);
    const __m512i bit6 = _mm512_set1_epi16(0x40), bit7 = _mm512_set1_epi16(0x80);
    uint8_t* dest = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        int32_t x = 0;
        for (; x + 32 <= rows.width; x += 32) {
            const __m512i index = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
            const __m512i a = _mm512_permutex2var_epi16(table[0], index, table[1]);
            const __m512i b = _mm512_permutex2var_epi16(table[2], index, table[3]);
            const __m512i c = _mm512_permutex2var_epi16(table[4], index, table[5]);
            const __m512i d = _mm512_permutex2var_epi16(table[6], index, table[7]);
            const __mmask32 high = _mm512_test_epi16_mask(index, bit6);
            const __m512i low = _mm512_mask_blend_epi16(high, a, b);
            const __m512i upper = _mm512_mask_blend_epi16(high, c, d);
            _mm512_storeu_si512(dest + 2 * x, _mm512_mask_blend_epi16(_mm512_test_epi16_mask(index, bit7), low, upper));
        }
        MapTail(dest, src, colors, x, rows.width);
        dest += rows.destPitch;
        src += rows.srcPitch;
    }
}

// Eight colours per 128-bit store.
VECTOR_LOOP void MapRows16Narrow(const ScaleRows& rows, const uint16_t* colors) {
    uint8_t* dest = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        int32_t x = 0;
        for (; x + 8 <= rows.width; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, src + x, 8);
            __m128i v = _mm_cvtsi32_si128(colors[eight & 0xFF]);
            v = _mm_insert_epi16(v, colors[(eight >> 8) & 0xFF], 1);
            v = _mm_insert_epi16(v, colors[(eight >> 16) & 0xFF], 2);
            v = _mm_insert_epi16(v, colors[(eight >> 24) & 0xFF], 3);
            v = _mm_insert_epi16(v, colors[(eight >> 32) & 0xFF], 4);
            v = _mm_insert_epi16(v, colors[(eight >> 40) & 0xFF], 5);
            v = _mm_insert_epi16(v, colors[(eight >> 48) & 0xFF], 6);
            v = _mm_insert_epi16(v, colors[eight >> 56], 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * x), v);
        }
        MapTail(dest, src, colors, x, rows.width);
        dest += rows.destPitch;
        src += rows.srcPitch;
    }
}

// The pair indices of 16 pixels from x on (x >= 1, so the left
// neighbours are src[x - 1] on): (L, U), (c, U) and (c, L), and the pixels.
struct PairIndices {
    __m512i leftUp, centreUp, centreLeft, centre;
};
WIDE_LOOP inline __m512i SixteenBytes(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
WIDE_LOOP inline PairIndices IndicesAt(const uint8_t* src, const uint8_t* above, int32_t x) {
    const __m512i c = SixteenBytes(src + x), u = SixteenBytes(above + x), l = SixteenBytes(src + x - 1);
    const __m512i c8 = _mm512_slli_epi32(c, 8);
    return {_mm512_or_si512(_mm512_slli_epi32(l, 8), u), _mm512_or_si512(c8, u), _mm512_or_si512(c8, l), c};
}

// Upper and lower rows of 16 pixels from two pairs of 16 values each: the
// first of a pair goes left, the second right.
WIDE_LOOP inline void StoreInterleaved8(uint8_t* at, __m512i left, __m512i right) {
    const __m128i l = _mm512_cvtepi32_epi8(left), r = _mm512_cvtepi32_epi8(right);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi8(l, r));
}
WIDE_LOOP inline void StoreInterleaved16(uint8_t* at, __m512i left, __m512i right) {
    const __m256i l = _mm512_cvtepi32_epi16(left), r = _mm512_cvtepi32_epi16(right);
    const __m256i low = _mm256_unpacklo_epi16(l, r), high = _mm256_unpackhi_epi16(l, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), _mm256_permute2x128_si256(low, high, 0x31));
}

WIDE_LOOP inline __m512i Entries8(const uint8_t* pairs, __m512i index) {
    return _mm512_i32gather_epi32(index, pairs, 1);
}
WIDE_LOOP inline __m512i Entries16(const uint8_t* pairsEnding, __m512i index) {
    return _mm512_srli_epi32(_mm512_i32gather_epi32(index, pairsEnding, 2), 16);
}

// 16 pixels per step from the second pixel on, the pair-table entries
// gathered as the 32 bits from each entry on (the table has room after its
// 65536 entries: a context that may smooth holds room for 16-bit ones).
WIDE_LOOP void SmoothRows8Wide(const ScaleRows& rows, const uint8_t* pairs) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        SmoothRowSpan(upper, lower, src, above, pairs, 0, rows.width < 1 ? 0 : 1);
        int32_t x = 1;
        for (; x + 16 <= rows.width; x += 16) {
            const PairIndices i = IndicesAt(src, above, x);
            StoreInterleaved8(upper + 2 * x, Entries8(pairs, i.leftUp), Entries8(pairs, i.centreUp));
            StoreInterleaved8(lower + 2 * x, Entries8(pairs, i.centreLeft), i.centre);
        }
        SmoothRowSpan(upper, lower, src, above, pairs, x < rows.width ? x : rows.width, rows.width);
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

// 16-bit pair entries are worked out rather than looked up: an entry is the
// 16-bit pixel of the two colours' halved channels added (pair_tables.cpp),
// so each source pixel's halves are looked up once in a 256-entry table and
// the sums of neighbours are packed 16 at a time. Rows up to kHalvesSpan
// long keep their halves for the row below; longer ones are taken in spans
// of it, each span looking up the row above again.
constexpr int32_t kHalvesSpan = 1024;

// The three channels shifted into place and merged by bit selects: red
// where its bits lie, else green; green where its bits lie, else blue.
// Bits above 15 are dropped when the pixels are narrowed.
template <bool Rgb565>
WIDE_LOOP inline __m512i Pack(__m512i sum) {
    const __m512i red = _mm512_srli_epi32(sum, Rgb565 ? 13 : 14);
    const __m512i green = _mm512_srli_epi32(sum, Rgb565 ? 7 : 8);
    const __m512i blue = _mm512_srli_epi32(sum, 3);
    const __m512i redBits = _mm512_set1_epi32(Rgb565 ? 0xF800 : 0x7C00);
    const __m512i lowBits = _mm512_set1_epi32(0x1F);
    // 0xE4: the first operand where the third is set, else the second.
    const __m512i redGreen = _mm512_ternarylogic_epi32(red, green, redBits, 0xE4);
    return _mm512_ternarylogic_epi32(blue, redGreen, lowBits, 0xE4);
}

// Pixels [from, from + count) of a row from the halves of the row, starting
// with the pixel left of the span (row[0]), and of the row above (up[0] at
// the span's first pixel).
template <bool Rgb565>
WIDE_LOOP inline void SmoothSpan16(uint8_t* upper, uint8_t* lower, const uint32_t* row, const uint32_t* up,
                                   int32_t from, int32_t count) {
    int32_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m512i left = _mm512_loadu_si512(row + k), centre = _mm512_loadu_si512(row + k + 1);
        const __m512i top = _mm512_loadu_si512(up + k);
        StoreInterleaved16(upper + 4 * (from + k), Pack<Rgb565>(_mm512_add_epi32(left, top)),
                           Pack<Rgb565>(_mm512_add_epi32(centre, top)));
        StoreInterleaved16(lower + 4 * (from + k), Pack<Rgb565>(_mm512_add_epi32(centre, left)),
                           Pack<Rgb565>(_mm512_add_epi32(centre, centre)));
    }
    for (; k < count; ++k) {
        const uint16_t block[4] = {PackHalves(row[k] + up[k], Rgb565), PackHalves(row[k + 1] + up[k], Rgb565),
                                   PackHalves(row[k + 1] + row[k], Rgb565),
                                   PackHalves(row[k + 1] + row[k + 1], Rgb565)};
        std::memcpy(upper + 4 * (from + k), block, 4);
        std::memcpy(lower + 4 * (from + k), block + 2, 4);
    }
}

template <bool Rgb565>
WIDE_LOOP void SmoothRows16Wide(const ScaleRows& rows, const uint8_t* palette) {
    uint32_t halves[256];
    for (int i = 0; i < 256; ++i) halves[i] = PairHalves(palette + 3 * i);
    uint32_t buffers[2][kHalvesSpan + 1], up[kHalvesSpan];
    uint32_t* row = buffers[0];
    uint32_t* previous = buffers[1];
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        for (int32_t from = 0; from < rows.width; from += kHalvesSpan) {
            const int32_t count = rows.width - from < kHalvesSpan ? rows.width - from : kHalvesSpan;
            row[0] = halves[src[from ? from - 1 : 0]];
            for (int32_t k = 0; k < count; ++k) row[k + 1] = halves[src[from + k]];
            const uint32_t* top = row + 1;  // the first row is its own row above
            if (y > 0 && rows.width <= kHalvesSpan) {
                top = previous + 1;
            } else if (y > 0) {
                for (int32_t k = 0; k < count; ++k) up[k] = halves[above[from + k]];
                top = up;
            }
            SmoothSpan16<Rgb565>(upper, lower, row, top, from, count);
        }
        uint32_t* swap = row;
        row = previous;
        previous = swap;
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

}  // namespace

void MapRows16Vector(const ScaleRows& rows, const uint16_t* colors) {
    if (HaveWideVectors())
        MapRows16Wide(rows, colors);
    else
        MapRows16Narrow(rows, colors);
}
void SmoothRows8Vector(const ScaleRows& rows, const uint8_t* pairs) {
    if (HaveWideVectors())
        SmoothRows8Wide(rows, pairs);
    else
        SmoothRows8(rows, pairs);
}
void SmoothRows16Vector(const ScaleRows& rows, const uint16_t* pairs, const uint8_t* palette, bool rgb565) {
    if (HaveWideVectors() && rgb565)
        SmoothRows16Wide<true>(rows, palette);
    else if (HaveWideVectors())
        SmoothRows16Wide<false>(rows, palette);
    else
        SmoothRows16(rows, pairs);
}

#else  // no vector unit on this processor family: never chosen

void MapRows16Vector(const ScaleRows& rows, const uint16_t* colors) { MapRows16(rows, colors); }
void SmoothRows8Vector(const ScaleRows& rows, const uint8_t* pairs) { SmoothRows8(rows, pairs); }
void SmoothRows16Vector(const ScaleRows& rows, const uint16_t* pairs, const uint8_t*, bool) {
    SmoothRows16(rows, pairs);
}

#endif
