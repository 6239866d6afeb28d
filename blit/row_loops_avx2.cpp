// 8-bit smoothing for processors with 256-bit integer vectors but not the
// 512-bit ones: 32 source pixels per step, written as if every pair were
// equal (an equal pair's entry is the pixel itself) and the entries of the
// differing pairs looked up over them by scalar loads. Rows shorter than a
// step, and row ends, go pixel by pixel; nothing outside the rectangle is
// read or written.
#include "blit/row_loops.h"
#include "blit/smooth_rows.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define AVX2_LOOP __attribute__((target("avx2")))

namespace {

constexpr int32_t kStep = 32;
// More differing pairs than this in a kind of 32 entries are all looked up
// in one straight run; fewer one by one.
constexpr int kPatchedPairs = 12;

AVX2_LOOP inline __m256i Load(const uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// 32 bytes each of left and right interleaved into 64: the first of a pair
// goes left, the second right.
AVX2_LOOP inline void StoreInterleaved(uint8_t* at, __m256i left, __m256i right) {
    const __m256i low = _mm256_unpacklo_epi8(left, right), high = _mm256_unpackhi_epi8(left, right);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), _mm256_permute2x128_si256(low, high, 0x31));
}

AVX2_LOOP inline uint32_t Differing(__m256i a, __m256i b) {
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
}

// The pair-table indices of 32 entries, entry k pairing first[k] with
// second[k].
AVX2_LOOP inline __m256i IndicesOf16(__m128i first, __m128i second) {
    return _mm256_or_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(first), 8), _mm256_cvtepu8_epi16(second));
}
AVX2_LOOP inline void StorePairIndices(uint16_t* at, __m256i first, __m256i second) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       IndicesOf16(_mm256_castsi256_si128(first), _mm256_castsi256_si128(second)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 16),
                       IndicesOf16(_mm256_extracti128_si256(first, 1), _mm256_extracti128_si256(second, 1)));
}

// The 32 pixels from x on, x at least 1 so that every left neighbour is in
// the row: the upper row as the left neighbours and the pixels above
// interleaved, the lower as each pixel twice, then the entries of the
// differing pairs (L, U), (c, U) and (c, L) looked up over them.
AVX2_LOOP inline void SmoothStep(uint8_t* upper, uint8_t* lower, const uint8_t* src, const uint8_t* above,
                                 const uint8_t* pairs, int32_t x) {
    const __m256i c = Load(src + x), u = Load(above + x), l = Load(src + x - 1);
    upper += 2 * x;
    lower += 2 * x;
    StoreInterleaved(upper, l, u);
    StoreInterleaved(lower, c, c);
    const uint32_t leftUp = Differing(l, u), centreUp = Differing(c, u), centreLeft = Differing(c, l);
    if ((leftUp | centreUp | centreLeft) == 0) return;
    alignas(32) uint16_t index[3][kStep];
    StorePairIndices(index[0], l, u);
    StorePairIndices(index[1], c, u);
    StorePairIndices(index[2], c, l);
    LookUpDifferingEntries<kStep>(upper, index[0], pairs, leftUp, kPatchedPairs);
    LookUpDifferingEntries<kStep>(upper + 1, index[1], pairs, centreUp, kPatchedPairs);
    LookUpDifferingEntries<kStep>(lower, index[2], pairs, centreLeft, kPatchedPairs);
}

}  // namespace

// The first pixel of each row goes the plain way (its left neighbour is
// itself), then steps of 32, the last one ending at the row's end
// (overlapping steps write the same blocks).
AVX2_LOOP void SmoothRows8Avx2(const ScaleRows& rows, const uint8_t* pairs) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        if (rows.width <= kStep) {
            SmoothRowSpan(upper, lower, src, above, pairs, 0, rows.width);
        } else {
            SmoothRowSpan(upper, lower, src, above, pairs, 0, 1);
            for (int32_t x = 1; x < rows.width; x += kStep) {
                if (x + kStep > rows.width) x = rows.width - kStep;
                SmoothStep(upper, lower, src, above, pairs, x);
            }
        }
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

#endif
