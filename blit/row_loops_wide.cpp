// The 16-bit 1x and the smoothing loops in their vector forms. Where the
// processor has 512-bit vectors with byte and word operations (detected
// once per process) they take 16 to 64 source pixels per step: colours by
// in-register table permutes, 8-bit pair-table entries looked up only where
// the pair differs (by scalar loads in 64-pixel steps, by gathers in 16-pixel
// ones), 16-bit ones worked out from halved channels. Elsewhere mode 6
// inserts eight looked-up colours into one 128-bit store and 8-bit smoothing
// takes 16 pixels per step. Row ends go pixel by pixel; nothing outside the
// rectangle is read or written, the pair table included.
#include <cstring>

#include "blit/pair_tables.h"
#include "blit/row_loops.h"
#include "blit/smooth_rows.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "blit/wide_steps.h"

// GCC's 512-bit intrinsics start from deliberately undefined registers,
// which its flow analysis reports as uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VECTOR_LOOP __attribute__((target("sse2")))

uint32_t WideVectorLevel = 0;

uint32_t WideVectors() {
    if (WideVectorLevel == 0) {
        const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
        const bool permutes = wide && __builtin_cpu_supports("avx512vbmi");
        WideVectorLevel = !wide ? (__builtin_cpu_supports("avx2") ? kVectorsAvx2 : kVectorsSse2)
                          : !permutes ? kVectorsWide
                          : __builtin_cpu_supports("avx512vbmi2") ? kVectorsByteCompress : kVectorsBytePermutes;
    }
    return WideVectorLevel;
}

namespace {

bool HaveWideVectors() { return WideVectors() >= kVectorsWide; }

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

// The pair indices of 16 pixels, c, the pixels above them u and their left
// neighbours l: (L, U), (c, U) and (c, L); and the pixels and their left
// neighbours.
struct PairIndices {
    __m512i leftUp, centreUp, centreLeft, centre, left;
};
WIDE_LOOP inline PairIndices IndicesOf(__m128i centre, __m128i up, __m128i left) {
    const __m512i c = _mm512_cvtepu8_epi32(centre), u = _mm512_cvtepu8_epi32(up), l = _mm512_cvtepu8_epi32(left);
    const __m512i c8 = _mm512_slli_epi32(c, 8);
    return {_mm512_or_si512(_mm512_slli_epi32(l, 8), u), _mm512_or_si512(c8, u), _mm512_or_si512(c8, l), c, l};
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

// Entries of 16 pairs (a, b), gathered only when some pair differs: P(a, a)
// is a itself, and a gather costs the same however few lanes it loads.
WIDE_LOOP inline __m512i PairsOf(const uint8_t* pairs, __m512i index, __m512i a, __mmask16 differ) {
    return differ ? Entries8(pairs, index) : a;
}

// The blocks of 16 pixels c with the pixels above u and the left neighbours
// l at dest offset `at` of both rows; the masks tell which of their pairs
// (L, U), (c, U) and (c, L) are gathered, the others being equal.
WIDE_LOOP inline void SmoothSixteen8(uint8_t* upper, uint8_t* lower, __m128i c, __m128i u, __m128i l,
                                     const uint8_t* pairs, __mmask16 leftUp, __mmask16 centreUp,
                                     __mmask16 centreLeft) {
    const PairIndices i = IndicesOf(c, u, l);
    StoreInterleaved8(upper, PairsOf(pairs, i.leftUp, i.left, leftUp), PairsOf(pairs, i.centreUp, i.centre, centreUp));
    StoreInterleaved8(lower, PairsOf(pairs, i.centreLeft, i.centre, centreLeft), i.centre);
}

// The left neighbours of a row's first 16 pixels: each pixel's left one,
// and the first pixel itself.
VECTOR_LOOP inline __m128i FirstLeft16(__m128i c) {
    return _mm_or_si128(_mm_slli_si128(c, 1), _mm_and_si128(c, _mm_cvtsi32_si128(0xFF)));
}

VECTOR_LOOP inline __m128i Quarter(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

WIDE_LOOP inline void StorePairIndices(uint16_t* at, __m512i first, __m512i second) {
    _mm512_store_si512(at, IndicesOf32(_mm512_castsi512_si256(first), _mm512_castsi512_si256(second)));
    _mm512_store_si512(at + 32, IndicesOf32(_mm512_extracti64x4_epi64(first, 1), _mm512_extracti64x4_epi64(second, 1)));
}

// More differing pairs than this in 64 entries are all looked up in one
// straight run; fewer one by one.
constexpr int kPatchedPairs = 24;

// The 64 pixels from x on. Where a pair is equal its entry is the pixel
// itself, so the blocks are first written as if all were: the upper row as
// the left neighbours and the pixels above interleaved, the lower as each
// pixel twice. The entries of differing pairs are then looked up over them,
// in three kinds of 64 that tend to differ together: (L, U) and (c, U) in
// the upper row's even and odd bytes, (c, L) in the lower row's even ones.
WIDE_LOOP inline void SmoothStep8(uint8_t* upper, uint8_t* lower, const uint8_t* src, const uint8_t* above,
                                  const uint8_t* pairs, int32_t x) {
    const __m512i c = _mm512_loadu_si512(src + x), u = _mm512_loadu_si512(above + x);
    const __m512i l = x ? _mm512_loadu_si512(src + x - 1) : FirstLeft64(c);
    upper += 2 * x;
    lower += 2 * x;
    StoreInterleaved64(upper, l, u);
    StoreInterleaved64(lower, c, c);
    const uint64_t leftUp = _mm512_cmpneq_epu8_mask(l, u);
    const uint64_t centreUp = _mm512_cmpneq_epu8_mask(c, u);
    const uint64_t centreLeft = _mm512_cmpneq_epu8_mask(c, l);
    if ((leftUp | centreUp | centreLeft) == 0) return;
    alignas(64) uint16_t index[3][64];
    StorePairIndices(index[0], l, u);
    StorePairIndices(index[1], c, u);
    StorePairIndices(index[2], c, l);
    LookUpDifferingEntries<64>(upper, index[0], pairs, leftUp, kPatchedPairs);
    LookUpDifferingEntries<64>(upper + 1, index[1], pairs, centreUp, kPatchedPairs);
    LookUpDifferingEntries<64>(lower, index[2], pairs, centreLeft, kPatchedPairs);
}

// Rows of at least 64 pixels go in steps of 64, the last one ending at the
// row's end (overlapping steps write the same blocks); rows of 16 to 63 in
// steps of 16, every differing kind gathered; shorter ones plainly.
WIDE_LOOP void SmoothRows8Wide(const ScaleRows& rows, const uint8_t* pairs) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    const int32_t step = rows.width >= 64 ? 64 : rows.width >= 16 ? 16 : 0;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        for (int32_t x = 0; step && x < rows.width; x += step) {
            if (x + step > rows.width) x = rows.width - step;
            if (step == 64) {
                SmoothStep8(upper, lower, src, above, pairs, x);
                continue;
            }
            const __m128i c = Quarter(src + x), u = Quarter(above + x);
            const __m128i l = x ? Quarter(src + x - 1) : FirstLeft16(c);
            SmoothSixteen8(upper + 2 * x, lower + 2 * x, c, u, l, pairs, _mm_cmpneq_epu8_mask(l, u),
                           _mm_cmpneq_epu8_mask(c, u), _mm_cmpneq_epu8_mask(c, l));
        }
        if (!step) SmoothRowSpan(upper, lower, src, above, pairs, 0, rows.width);
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

// Without the wide vectors: 16 pixels per step from the second pixel on,
// written as if all pairs were equal and the differing ones looked up over
// them, as in the wide form; a step with many looks all of its entries up.
constexpr int kNarrowPatchedPairs = 12;

// One pair-table entry per set bit of differ, written over the block entry
// it belongs to, entry i being dest[i * spacing].
inline void PatchEntries(uint8_t* dest, int spacing, const uint8_t* first, const uint8_t* second,
                         const uint8_t* pairs, uint64_t differ) {
    while (differ) {
        const int k = __builtin_ctzll(differ);
        differ &= differ - 1;
        dest[spacing * k] = pairs[first[k] * 256 + second[k]];
    }
}

VECTOR_LOOP inline uint32_t Differing(__m128i a, __m128i b) {
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
}

// Every entry of 16 pixels looked up, from table indices made of the
// entries' pairs of bytes.
VECTOR_LOOP inline void LookUpSixteen(uint8_t* upper, uint8_t* lower, __m128i firstLow, __m128i firstHigh,
                                      __m128i secondLow, __m128i secondHigh, __m128i c, __m128i l,
                                      const uint8_t* pairs) {
    alignas(16) uint16_t index[48];
    __m128i* at = reinterpret_cast<__m128i*>(index);
    _mm_store_si128(at, _mm_unpacklo_epi8(secondLow, firstLow));
    _mm_store_si128(at + 1, _mm_unpackhi_epi8(secondLow, firstLow));
    _mm_store_si128(at + 2, _mm_unpacklo_epi8(secondHigh, firstHigh));
    _mm_store_si128(at + 3, _mm_unpackhi_epi8(secondHigh, firstHigh));
    _mm_store_si128(at + 4, _mm_unpacklo_epi8(l, c));
    _mm_store_si128(at + 5, _mm_unpackhi_epi8(l, c));
    for (int j = 0; j < 32; ++j) upper[j] = pairs[index[j]];
    for (int k = 0; k < 16; ++k) lower[2 * k] = pairs[index[32 + k]];
}

VECTOR_LOOP void SmoothRows8Narrow(const ScaleRows& rows, const uint8_t* pairs) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        SmoothRowSpan(upper, lower, src, above, pairs, 0, rows.width < 1 ? 0 : 1);
        int32_t x = 1;
        for (; x + 16 <= rows.width; x += 16) {
            const __m128i c = Quarter(src + x), u = Quarter(above + x), l = Quarter(src + x - 1);
            alignas(16) uint8_t first[32], second[32];
            const __m128i firstLow = _mm_unpacklo_epi8(l, u), firstHigh = _mm_unpackhi_epi8(l, u);
            const __m128i secondLow = _mm_unpacklo_epi8(u, c), secondHigh = _mm_unpackhi_epi8(u, c);
            const uint32_t upperDiffer = Differing(firstLow, secondLow) | Differing(firstHigh, secondHigh) << 16;
            const uint32_t lowerDiffer = Differing(c, l);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 2 * x), firstLow);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 2 * x + 16), firstHigh);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + 2 * x), _mm_unpacklo_epi8(c, c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + 2 * x + 16), _mm_unpackhi_epi8(c, c));
            if (__builtin_popcount(upperDiffer) + __builtin_popcount(lowerDiffer) > kNarrowPatchedPairs) {
                LookUpSixteen(upper + 2 * x, lower + 2 * x, firstLow, firstHigh, secondLow, secondHigh, c, l, pairs);
                continue;
            }
            if (upperDiffer) {
                _mm_store_si128(reinterpret_cast<__m128i*>(first), firstLow);
                _mm_store_si128(reinterpret_cast<__m128i*>(first + 16), firstHigh);
                _mm_store_si128(reinterpret_cast<__m128i*>(second), secondLow);
                _mm_store_si128(reinterpret_cast<__m128i*>(second + 16), secondHigh);
                PatchEntries(upper + 2 * x, 1, first, second, pairs, upperDiffer);
            }
            PatchEntries(lower + 2 * x, 2, src + x, src + x - 1, pairs, lowerDiffer);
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
// where its bits lie (in 5-5-5 with bit 15 too, which red leaves clear),
// else green; green where its bits lie, else blue. Bits above 15 are
// dropped when the pixels are narrowed.
template <bool Rgb565>
WIDE_LOOP inline __m512i Pack(__m512i sum) {
    const __m512i red = _mm512_srli_epi32(sum, Rgb565 ? 13 : 14);
    const __m512i green = _mm512_srli_epi32(sum, Rgb565 ? 7 : 8);
    const __m512i blue = _mm512_srli_epi32(sum, 3);
    const __m512i redBits = _mm512_set1_epi32(Rgb565 ? 0xF800 : 0xFC00);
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
    if (WideVectors() >= kVectorsBytePermutes)
        MapRows16Permute(rows, colors);
    else if (HaveWideVectors())
        MapRows16Wide(rows, colors);
    else
        MapRows16Narrow(rows, colors);
}
void SmoothRows8Vector(const ScaleRows& rows, const uint8_t* pairs) {
    if (WideVectors() >= kVectorsByteCompress && rows.width >= 64)
        SmoothRows8Compressed(rows, pairs);
    else if (HaveWideVectors())
        SmoothRows8Wide(rows, pairs);
    else if (WideVectors() >= kVectorsAvx2)
        SmoothRows8Avx2(rows, pairs);
    else
        SmoothRows8Narrow(rows, pairs);
}
void SmoothRows16Vector(const ScaleRows& rows, const uint16_t* pairs, const uint8_t* palette, bool rgb565) {
    if (WideVectors() >= kVectorsBytePermutes)
        SmoothRows16Permute(rows, pairs, palette, rgb565);
    else if (HaveWideVectors() && rgb565)
        SmoothRows16Wide<true>(rows, palette);
    else if (HaveWideVectors())
        SmoothRows16Wide<false>(rows, palette);
    else
        SmoothRows16(rows, pairs);
}

#else  // no vector unit on this processor family: never chosen

uint32_t WideVectorLevel = kVectorsSse2;
uint32_t WideVectors() { return WideVectorLevel; }

void MapRows16Vector(const ScaleRows& rows, const uint16_t* colors) { MapRows16(rows, colors); }
void SmoothRows8Vector(const ScaleRows& rows, const uint8_t* pairs) { SmoothRows8(rows, pairs); }
void SmoothRows16Vector(const ScaleRows& rows, const uint16_t* pairs, const uint8_t*, bool) {
    SmoothRows16(rows, pairs);
}

#endif
