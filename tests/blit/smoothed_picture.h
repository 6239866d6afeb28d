// What the players' smoothed direct output on a 5-6-5 screen must show: an
// 8-bit frame through the blit library's smoothing, from the colour table
// the players give it, each channel widened back to 8 bits (red, green,
// blue bytes, top row first). Empty when no context could be had.
#pragma once

#include <cstdint>
#include <vector>

#include "quorb/quorbblit.h"

inline std::vector<uint8_t> SmoothedPicture(const uint8_t* frame, uint32_t width, uint32_t height,
                                            const uint8_t* rgbPalette) {
    uint8_t table[256 * 4];  // as the players hold it: blue, green, red, 0
    for (uint32_t i = 0; i < 256; ++i) {
        table[i * 4 + 0] = rgbPalette[i * 3 + 2];
        table[i * 4 + 1] = rgbPalette[i * 3 + 1];
        table[i * 4 + 2] = rgbPalette[i * 3 + 0];
        table[i * 4 + 3] = 0;
    }
    const uint32_t w = width * 2, h = height * 2;
    std::vector<uint16_t> pixels(size_t(w) * h);
    BlitContext* context = QuorbBlitOpen(BlitFlagSmooth | BlitFormatRgb16);
    if (!context) return {};
    QuorbBlitSetPalette(context, table, PalFourBytes | PalBlueFirst);
    QuorbBlit(context, pixels.data(), int32_t(w * 2), 0, 0, frame, int32_t(width), 0, 0, int32_t(width),
              int32_t(height));
    QuorbBlitClose(context);
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3 + 0] = uint8_t((pixels[i] >> 11) << 3);
        rgb[i * 3 + 1] = uint8_t(((pixels[i] >> 5) & 0x3F) << 2);
        rgb[i * 3 + 2] = uint8_t((pixels[i] & 0x1F) << 3);
    }
    return rgb;
}
