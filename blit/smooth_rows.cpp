// 2x with smoothing. Source pixel c with its left neighbour L and upper
// neighbour U (c itself in the rectangle's first column or row) becomes
//   P(L, U)  P(c, U)
//   P(c, L)  c
// where P is the pair table. Neighbours outside the rectangle are never read.
#include "blit/pixel_access.h"
#include "blit/row_loops.h"

namespace {

template <typename Pixel, typename Corner>
void SmoothRows(const ScaleRows& rows, const Pixel* pairs, Corner corner) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;  // the row itself for the first row
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        uint32_t left = src[0];
        for (int32_t x = 0; x < rows.width; ++x) {
            const uint32_t c = src[x];
            const uint32_t up = above[x];
            const Pixel block[4] = {pairs[left * 256 + up], pairs[c * 256 + up],
                                    pairs[c * 256 + left], corner(pairs, c)};
            std::memcpy(upper + 2 * sizeof(Pixel) * x, block, 2 * sizeof(Pixel));
            std::memcpy(lower + 2 * sizeof(Pixel) * x, block + 2, 2 * sizeof(Pixel));
            left = c;
        }
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

}  // namespace

void SmoothRows8(const ScaleRows& rows, const uint8_t* pairs) {
    SmoothRows(rows, pairs, [](const uint8_t*, uint32_t c) { return static_cast<uint8_t>(c); });
}

void SmoothRows16(const ScaleRows& rows, const uint16_t* pairs) {
    SmoothRows(rows, pairs, [](const uint16_t* p, uint32_t c) { return p[c * 257]; });
}
