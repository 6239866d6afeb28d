// The smoothing tables: entry (i, j) stands for the colour halfway between
// palette entries i and j; row i starts at i x 256 and the table is symmetric.
#pragma once

#include <cstdint>

// table: 65536 entries; palette: 256 red, green, blue triplets.
// Each entry is the palette index nearest to the average colour (channels
// (a + b) / 2 rounded down, plain squared distance); ties go to the lower red
// value, then the lower index. Entry (i, i) is i.
void BuildPairTable8(uint8_t* table, const uint8_t* palette);
// Each entry is the 16-bit pixel of the colour (a >> 1) + (b >> 1) per channel.
void BuildPairTable555(uint16_t* table, const uint8_t* palette);
void BuildPairTable565(uint16_t* table, const uint8_t* palette);
