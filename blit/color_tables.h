// 16-bit pixels of a palette, by truncating each 8-bit channel.
#pragma once

#include <cstdint>

inline uint16_t Pixel555(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
inline uint16_t Pixel565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// table: 256 entries; palette: 256 red, green, blue triplets. Inline, as the
// decoder builds its 16-bit tables with them too.
inline void BuildColorTable555(uint16_t* table, const uint8_t* palette) {
    for (int i = 0; i < 256; ++i, palette += 3) table[i] = Pixel555(palette[0], palette[1], palette[2]);
}
inline void BuildColorTable565(uint16_t* table, const uint8_t* palette) {
    for (int i = 0; i < 256; ++i, palette += 3) table[i] = Pixel565(palette[0], palette[1], palette[2]);
}
