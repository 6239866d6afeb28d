// Pieces of the 512-bit 8-bit smoothing loops: the left neighbours of a
// row's first step, pair-table indices and the interleaved stores of a
// step's blocks.
#pragma once

#include <immintrin.h>

#include <cstdint>

#define WIDE_LOOP __attribute__((target("avx512f,avx512bw,avx512vl")))

// Two rows of 64 bytes each, interleaved into 128: the first of a pair goes
// left, the second right.
WIDE_LOOP inline void StoreInterleaved64(uint8_t* at, __m512i left, __m512i right) {
    const __m512i low = _mm512_unpacklo_epi8(left, right), high = _mm512_unpackhi_epi8(left, right);
    _mm512_storeu_si512(at, _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high));
    _mm512_storeu_si512(at + 64, _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high));
}

// The left neighbours of a row's first 64 pixels: each pixel's left one,
// and the first pixel itself.
WIDE_LOOP inline __m512i FirstLeft64(__m512i c) {
    const __m512i previousLanes = _mm512_alignr_epi64(c, _mm512_broadcastb_epi8(_mm512_castsi512_si128(c)), 6);
    return _mm512_alignr_epi8(c, previousLanes, 15);
}

// The pair-table indices of 32 entries, entry k pairing first[k] with
// second[k].
WIDE_LOOP inline __m512i IndicesOf32(__m256i first, __m256i second) {
    return _mm512_or_si512(_mm512_slli_epi16(_mm512_cvtepu8_epi16(first), 8), _mm512_cvtepu8_epi16(second));
}
