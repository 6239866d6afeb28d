// One row of 2x smoothing, pixels [from, to), written once for the plain
// loops and for the ends of the rows the vector loops leave. Source pixel
// c with its left neighbour L and upper neighbour U (c itself in the
// rectangle's first column or row) becomes
//   P(L, U)  P(c, U)
//   P(c, L)  c
// where P is the pair table. Neighbours outside the rectangle are never read.
#pragma once

#include <cstdint>
#include <cstring>

// The corner pixel of source pixel c: c itself in 8 bits, P(c, c) in 16.
inline uint8_t SmoothCorner(const uint8_t*, uint32_t c) { return static_cast<uint8_t>(c); }
inline uint16_t SmoothCorner(const uint16_t* pairs, uint32_t c) { return pairs[c * 257]; }

template <typename Pixel>
inline void SmoothRowSpan(uint8_t* upper, uint8_t* lower, const uint8_t* src, const uint8_t* above,
                          const Pixel* pairs, int32_t from, int32_t to) {
    uint32_t left = src[from ? from - 1 : 0];
    for (int32_t x = from; x < to; ++x) {
        const uint32_t c = src[x];
        const uint32_t up = above[x];
        const Pixel block[4] = {pairs[left * 256 + up], pairs[c * 256 + up], pairs[c * 256 + left],
                                SmoothCorner(pairs, c)};
        std::memcpy(upper + 2 * sizeof(Pixel) * x, block, 2 * sizeof(Pixel));
        std::memcpy(lower + 2 * sizeof(Pixel) * x, block + 2, 2 * sizeof(Pixel));
        left = c;
    }
}

// The vector loops write every block as if its pairs were equal (an equal
// pair's entry is the pixel itself) and then look the differing ones up:
// the entries of the set bits of differ, entry k being dest[2 k], from their
// table indices; all Count of them in one straight run when more than
// `crowded` differ, else one by one.
template <int Count, typename Mask>
inline void LookUpDifferingEntries(uint8_t* dest, const uint16_t* index, const uint8_t* pairs, Mask differ,
                                   int crowded) {
    if (__builtin_popcountll(differ) > crowded) {
#pragma GCC unroll 16
        for (int k = 0; k < Count; ++k) dest[2 * k] = pairs[index[k]];
        return;
    }
    while (differ) {
        const int k = __builtin_ctzll(differ);
        differ &= differ - 1;
        dest[2 * k] = pairs[index[k]];
    }
}
