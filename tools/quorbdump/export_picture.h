// Palette pictures as YUV planes (BT.601, studio range), the way video
// encoders and players expect them.
#pragma once

#include <cstdint>

struct YuvPalette {
    uint8_t y[256], u[256], v[256];
};

void BuildYuvPalette(const uint8_t* palette, YuvPalette* yuv);
uint8_t LumaOf(uint8_t red, uint8_t green, uint8_t blue);

struct YuvPlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride, uStride, vStride;
};

// Chroma planes are full size for 4:4:4, else (width + 1) / 2 by
// (height + 1) / 2 with each sample the mean of its 2 x 2 pixels.
void PictureToYuv(const uint8_t* pixels, uint32_t width, uint32_t height, const YuvPalette& yuv, bool full444,
                  const YuvPlanes& planes);
