/*
 * Fills lookup tables from palette index to 16-bit pixel: pure red gives 0x7C00 in 555, 0xF800 in
 * 565.
 */
#include "blit/color_tables.h"

void BuildColorTable555(uint16_t* table, const uint8_t* palette) {
    for (int i = 0; i < 256; ++i, palette += 3) table[i] = Pixel555(palette[0], palette[1], palette[2]);
}

void BuildColorTable565(uint16_t* table, const uint8_t* palette) {
    for (int i = 0; i < 256; ++i, palette += 3) table[i] = Pixel565(palette[0], palette[1], palette[2]);
}
