// The smoothing tables: entry (i, j) stands for the colour halfway between
// palette entries i and j; row i starts at i x 256 and the table is symmetric.
#pragma once

#include <cstdint>

#include "blit/color_tables.h"

// table: 65536 entries; palette: 256 red, green, blue triplets.
// Each entry is the palette index nearest to the average colour (channels
// (a + b) / 2 rounded down, plain squared distance); ties go to the lower red
// value, then the lower index. Entry (i, i) is i.
void BuildPairTable8(uint8_t* table, const uint8_t* palette);
// Each entry is the 16-bit pixel of the colour (a >> 1) + (b >> 1) per channel.
void BuildPairTable555(uint16_t* table, const uint8_t* palette);
void BuildPairTable565(uint16_t* table, const uint8_t* palette);

// What a 16-bit pair entry is made of: a colour's channels halved, red at
// bit 21, green at bit 10, blue at bit 0, so that the halves of two colours
// add without carries; PackHalves makes the entry of such a sum.
inline uint32_t PairHalves(const uint8_t* rgb) {
    return uint32_t(rgb[0] >> 1) << 21 | uint32_t(rgb[1] >> 1) << 10 | uint32_t(rgb[2] >> 1);
}
inline uint16_t PackHalves(uint32_t sum, bool rgb565) {
    const uint8_t r = uint8_t(sum >> 21), g = uint8_t(sum >> 10), b = uint8_t(sum);
    return rgb565 ? Pixel565(r, g, b) : Pixel555(r, g, b);
}
