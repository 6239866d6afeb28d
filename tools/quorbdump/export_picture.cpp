/*
 * Converts palette pictures to limited-range YUV planes. BuildYuvPalette converts the 256 colours
 * once, and PictureToYuv then only looks values up, so the table must be rebuilt when the palette
 * changes.
 */
#include "export_picture.h"

#include <cstddef>

namespace {

uint8_t Clamp(int value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

// Fixed-point weights in 256ths, with 128 added for rounding. Black gives 16; white gives (56100 +
// 128) >> 8 = 219, plus 16 = 235.
uint8_t LumaOf(uint8_t r, uint8_t g, uint8_t b) { return Clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }

void BuildYuvPalette(const uint8_t* palette, YuvPalette* yuv) {
    for (int i = 0; i < 256; ++i) {
        int r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
        yuv->y[i] = LumaOf(uint8_t(r), uint8_t(g), uint8_t(b));
        // The weights sum to 0, so greys land on 128 in both chroma planes.
        yuv->u[i] = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
        yuv->v[i] = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
}

void PictureToYuv(const uint8_t* pixels, uint32_t width, uint32_t height, const YuvPalette& yuv, bool full444,
                  const YuvPlanes& planes) {
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* in = pixels + size_t(row) * width;
        uint8_t* y = planes.y + size_t(row) * planes.yStride;
        for (uint32_t x = 0; x < width; ++x) y[x] = yuv.y[in[x]];
        if (!full444) continue;
        uint8_t* u = planes.u + size_t(row) * planes.uStride;
        uint8_t* v = planes.v + size_t(row) * planes.vStride;
        for (uint32_t x = 0; x < width; ++x) {
            u[x] = yuv.u[in[x]];
            v[x] = yuv.v[in[x]];
        }
    }
    if (full444) return;
    // Sizes round up, so an odd last row or column still gets a chroma sample, with its own pixels
    // standing in for the missing neighbours.
    for (uint32_t row = 0; row < (height + 1) / 2; ++row) {
        const uint8_t* top = pixels + size_t(2 * row) * width;
        const uint8_t* bottom = 2 * row + 1 < height ? top + width : top;
        uint8_t* u = planes.u + size_t(row) * planes.uStride;
        uint8_t* v = planes.v + size_t(row) * planes.vStride;
        for (uint32_t x = 0; x < (width + 1) / 2; ++x) {
            uint32_t left = 2 * x, right = 2 * x + 1 < width ? 2 * x + 1 : 2 * x;
            uint8_t a = top[left], b = top[right], c = bottom[left], d = bottom[right];
            // Averages chroma values, not palette indices, since neighbouring indices may be
            // unrelated colours.
            u[x] = uint8_t((yuv.u[a] + yuv.u[b] + yuv.u[c] + yuv.u[d] + 2) >> 2);
            v[x] = uint8_t((yuv.v[a] + yuv.v[b] + yuv.v[c] + yuv.v[d] + 2) >> 2);
        }
    }
}
