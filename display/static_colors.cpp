/*
 * Writes 768-byte RGB tables, three bytes per entry; the second function starts from the first
 * one's result and fills only entries 10 to 245, so the static colours at both ends survive.
 */
#include "display/static_colors.h"

#include <cstring>

void StandardStaticColors(uint8_t* rgb) {
    static const uint8_t low[10][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},     {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128},   {192, 192, 192},
                                       {192, 220, 192}, {166, 202, 240}};
    static const uint8_t high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                        {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                        {0, 255, 255},   {255, 255, 255}};
    std::memset(rgb, 0, 768);
    std::memcpy(rgb, low, sizeof low);
    std::memcpy(rgb + 246 * 3, high, sizeof high);
}

void StandInSystemPalette(uint8_t* rgb) {
    StandardStaticColors(rgb);
    uint32_t i = 10;
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t g = 0; g < 6; ++g)
            for (uint32_t b = 0; b < 6; ++b, ++i) {
                // Six levels, 0 to 255; blue runs fastest, so r=1, g=0, b=0 lands at entry 10 + 36
                // = 46.
                rgb[i * 3 + 0] = uint8_t(r * 51);
                rgb[i * 3 + 1] = uint8_t(g * 51);
                rgb[i * 3 + 2] = uint8_t(b * 51);
            }
    // The cube ends at entry 225, leaving 20 greys from 8 to 8 + 19 * 12 = 236.
    for (uint32_t grey = 0; i < 246; ++i, ++grey) {
        uint8_t level = uint8_t(8 + grey * 12);
        rgb[i * 3 + 0] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = level;
    }
}
