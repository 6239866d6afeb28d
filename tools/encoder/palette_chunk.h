// Palette chunks: commands that build the next palette from the previous
// one (keep a run of entries, copy a run from elsewhere in the previous
// palette, or set a new colour from three 6-bit levels), preceded by the
// length byte L (chunk length / 4) and padded with zeros to a multiple of 4.
//
// Colours are stored as 6-bit levels that the player widens with
// LevelTable[x] = (x << 2) | (x >> 4). An 8-bit level that is one of the 64
// LevelTable values comes back exactly; any other comes back as the nearest
// LevelTable value (at most 2 away). StoredPalette gives the palette the
// player will hold, and all comparisons between frames use it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quorbenc {

using Palette = std::array<uint8_t, 768>;  // red, green, blue per entry

uint8_t LevelToByte(uint8_t level);  // LevelTable[level & 63]
uint8_t NearestLevel(uint8_t value);  // the 6-bit level the encoder stores for an 8-bit level
Palette StoredPalette(const Palette& palette);

// The chunk that turns `previous` into `next`, both in stored form (every
// level a LevelTable value). Uses the fewest command bytes.
std::vector<uint8_t> WritePaletteChunk(const Palette& previous, const Palette& next);

}  // namespace quorbenc
