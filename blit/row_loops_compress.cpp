// 8-bit smoothing where the processor can compress and expand bytes and
// words within a vector. A row goes in 64-pixel steps, in spans of up to
// kSpanSteps steps, three passes a span:
//  1. the table indices of the differing pairs, squeezed together into one
//     list in the order of the steps;
//  2. every listed entry looked up in one straight run, which has no branch
//     that depends on the pixels;
//  3. the looked-up entries spread back to their places among the pixels
//     that stand for the equal pairs (an equal pair's entry is the pixel
//     itself), and the blocks written.
// Looking the entries up one by one where they differ costs a mispredicted
// loop end or two in every step; here it costs one in a span.
#include <cstring>

#include "blit/row_loops.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "blit/wide_steps.h"

#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define COMPRESS_LOOP __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2")))

namespace {

constexpr int32_t kStep = 64;
constexpr int32_t kSpanSteps = 16;
// Three kinds of entry per pixel: (L, U), (c, U) and (c, L).
constexpr int32_t kSpanEntries = 3 * kStep * kSpanSteps;

// The pixels of the step at x, their upper neighbours and their left ones
// (the first pixel being its own left neighbour).
struct StepPixels {
    __m512i centre, up, left;
};
COMPRESS_LOOP inline StepPixels PixelsAt(const uint8_t* src, const uint8_t* above, int32_t x) {
    const __m512i c = _mm512_loadu_si512(src + x), u = _mm512_loadu_si512(above + x);
    return {c, u, x ? _mm512_loadu_si512(src + x - 1) : FirstLeft64(c)};
}

// The differing pairs of the three kinds: bit k for pixel k.
struct StepDiffer {
    uint64_t leftUp, centreUp, centreLeft;
};
COMPRESS_LOOP inline StepDiffer DifferOf(const StepPixels& p) {
    return {_mm512_cmpneq_epu8_mask(p.left, p.up), _mm512_cmpneq_epu8_mask(p.centre, p.up),
            _mm512_cmpneq_epu8_mask(p.centre, p.left)};
}

// Appends the table indices (first << 8 | second) of the differing pairs
// among 64 to the list at n. The list has room for a whole vector past
// its last entry.
COMPRESS_LOOP inline int32_t ListDiffering(uint16_t* list, int32_t n, __m512i first, __m512i second,
                                           uint64_t differ) {
    for (int half = 0; half < 2; ++half) {
        const __m256i a = half ? _mm512_extracti64x4_epi64(first, 1) : _mm512_castsi512_si256(first);
        const __m256i b = half ? _mm512_extracti64x4_epi64(second, 1) : _mm512_castsi512_si256(second);
        const __mmask32 bits = static_cast<__mmask32>(differ >> (32 * half));
        _mm512_storeu_si512(list + n, _mm512_maskz_compress_epi16(bits, IndicesOf32(a, b)));
        n += __builtin_popcount(bits);
    }
    return n;
}

// Sixteen entries from their indices, put together in a register for one
// store: cheaper than sixteen byte stores, and than a gather.
COMPRESS_LOOP inline void LookUpSixteen(uint8_t* entries, const uint16_t* list, const uint8_t* pairs) {
    uint64_t w[4];
    std::memcpy(w, list, sizeof w);
    __m128i v = _mm_cvtsi32_si128(pairs[w[0] & 0xFFFF]);
    v = _mm_insert_epi8(v, pairs[(w[0] >> 16) & 0xFFFF], 1);
    v = _mm_insert_epi8(v, pairs[(w[0] >> 32) & 0xFFFF], 2);
    v = _mm_insert_epi8(v, pairs[w[0] >> 48], 3);
    v = _mm_insert_epi8(v, pairs[w[1] & 0xFFFF], 4);
    v = _mm_insert_epi8(v, pairs[(w[1] >> 16) & 0xFFFF], 5);
    v = _mm_insert_epi8(v, pairs[(w[1] >> 32) & 0xFFFF], 6);
    v = _mm_insert_epi8(v, pairs[w[1] >> 48], 7);
    v = _mm_insert_epi8(v, pairs[w[2] & 0xFFFF], 8);
    v = _mm_insert_epi8(v, pairs[(w[2] >> 16) & 0xFFFF], 9);
    v = _mm_insert_epi8(v, pairs[(w[2] >> 32) & 0xFFFF], 10);
    v = _mm_insert_epi8(v, pairs[w[2] >> 48], 11);
    v = _mm_insert_epi8(v, pairs[w[3] & 0xFFFF], 12);
    v = _mm_insert_epi8(v, pairs[(w[3] >> 16) & 0xFFFF], 13);
    v = _mm_insert_epi8(v, pairs[(w[3] >> 32) & 0xFFFF], 14);
    v = _mm_insert_epi8(v, pairs[w[3] >> 48], 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entries), v);
}

// The 64 entries of one kind: the looked-up ones from entries + n where
// differ is set, the pixels `equal` elsewhere.
COMPRESS_LOOP inline __m512i Spread(const uint8_t* entries, int32_t& n, __m512i equal, uint64_t differ) {
    const __m512i looked = _mm512_loadu_si512(entries + n);
    n += __builtin_popcountll(differ);
    return _mm512_mask_expand_epi8(equal, differ, looked);
}

// The last step of a row ends at the row's end; where it overlaps the one
// before, both write the same blocks.
inline int32_t StepAt(int32_t step, int32_t width) {
    return step * kStep + kStep <= width ? step * kStep : width - kStep;
}

COMPRESS_LOOP void SmoothRows8Compress(const ScaleRows& rows, const uint8_t* pairs) {
    alignas(64) uint16_t list[kSpanEntries + 64];
    alignas(64) uint8_t entries[kSpanEntries + 64];
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    const int32_t steps = (rows.width + kStep - 1) / kStep;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        for (int32_t first = 0; first < steps; first += kSpanSteps) {
            const int32_t last = first + kSpanSteps < steps ? first + kSpanSteps : steps;
            int32_t n = 0;
            for (int32_t s = first; s < last; ++s) {
                const StepPixels p = PixelsAt(src, above, StepAt(s, rows.width));
                const StepDiffer d = DifferOf(p);
                n = ListDiffering(list, n, p.left, p.up, d.leftUp);
                n = ListDiffering(list, n, p.centre, p.up, d.centreUp);
                n = ListDiffering(list, n, p.centre, p.left, d.centreLeft);
            }
            // Whole groups of 16: the indices past the last are zeros.
            _mm512_storeu_si512(list + n, _mm512_setzero_si512());
            for (int32_t k = 0; k < n; k += 16) LookUpSixteen(entries + k, list + k, pairs);
            // The pixels and their differences again: loading them costs less
            // than keeping them for a whole span.
            n = 0;
            for (int32_t s = first; s < last; ++s) {
                const int32_t x = StepAt(s, rows.width);
                const StepPixels p = PixelsAt(src, above, x);
                const StepDiffer d = DifferOf(p);
                const __m512i leftUp = Spread(entries, n, p.left, d.leftUp);
                const __m512i centreUp = Spread(entries, n, p.centre, d.centreUp);
                const __m512i centreLeft = Spread(entries, n, p.centre, d.centreLeft);
                StoreInterleaved64(upper + 2 * x, leftUp, centreUp);
                StoreInterleaved64(lower + 2 * x, centreLeft, p.centre);
            }
        }
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

}  // namespace

void SmoothRows8Compressed(const ScaleRows& rows, const uint8_t* pairs) { SmoothRows8Compress(rows, pairs); }

#endif
