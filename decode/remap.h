// Colour remapping: the nearest colour of a fixed target palette for each
// entry of the video's palette, folded into the output values of the
// colour-carrying tree leaves so that decoding writes target indices.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Layout bits of a target palette.
constexpr uint32_t PalWideChannels = 1;  // two bytes a channel, the first compared
constexpr uint32_t PalBlueFirst = 2;
constexpr uint32_t PalFourBytes = 4;
constexpr uint32_t PalPadFirst = 8;  // with PalFourBytes only

// map[i] = the target entry nearest to source entry i (red, green, blue
// bytes), searching from target i upwards with wrap-around. count is
// 1 to 256.
void BuildColorMap(const uint8_t* sourcePalette, const void* targetPalette, uint32_t count,
                   uint32_t layout, uint8_t map[256]);

// Rewrites the output values of ColorTree, FullTree and the solid leaves of
// TypeTree, their reset leaves and recent values, from the decoded values.
void ApplyColorMap(uint8_t* videoTrees, const uint8_t map[256]);
