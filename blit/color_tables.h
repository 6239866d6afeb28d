// 16-bit pixels of a palette, by truncating each 8-bit channel.
#pragma once

#include <cstdint>

inline uint16_t Pixel555(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
inline uint16_t Pixel565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// table: 256 entries; palette: 256 red, green, blue triplets.
void BuildColorTable555(uint16_t* table, const uint8_t* palette);
void BuildColorTable565(uint16_t* table, const uint8_t* palette);
