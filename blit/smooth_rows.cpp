// 2x with smoothing, the plain loops (smooth_rows.h).
#include "blit/smooth_rows.h"

#include "blit/row_loops.h"

namespace {

template <typename Pixel>
void SmoothRows(const ScaleRows& rows, const Pixel* pairs) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const uint8_t* above = rows.src;  // the row itself for the first row
    for (int32_t y = 0; y < rows.height; ++y) {
        SmoothRowSpan(upper, upper + rows.destPitch, src, above, pairs, 0, rows.width);
        above = src;
        src += rows.srcPitch;
        upper += 2 * rows.destPitch;
    }
}

}  // namespace

void SmoothRows8(const ScaleRows& rows, const uint8_t* pairs) { SmoothRows(rows, pairs); }

void SmoothRows16(const ScaleRows& rows, const uint16_t* pairs) { SmoothRows(rows, pairs); }
