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
