// The record behind a BlitContext handle. The record and every table it
// may ever need are one allocation made at open.
#pragma once

#include <cstdint>

#include "quorb/quorbblit.h"

struct BlitContext {
    uint32_t flags;          // the flags word last accepted
    uint8_t* palette;        // 256 red, green, blue triplets, or null
    uint8_t* pairTable;      // 256 x 256 entries of 1 or 2 bytes, or null
    uint16_t* colorTable;    // 256 16-bit pixels, or null
    uint32_t mode;           // BlitMode of flags
    uint32_t paletteGeneration;
    uint32_t colorTableGeneration;
    uint32_t pairTableGeneration;
    uint32_t pairTableBits;  // 8 or 16; 0 before the first build
    uint32_t firstPalette;   // 1 until the first palette is accepted
    // Format bits the 16-bit tables were last built for, so that a switch
    // between 5-5-5 and 5-6-5 rebuilds them.
    uint32_t colorTableFormat;
    uint32_t pairTableFormat;
};

constexpr uint32_t kPaletteBytes = 256 * 3;
constexpr uint32_t kPairTableEntries = 256 * 256;

// Base 0 for 8-bit, 6 for 16-bit; plus 3 smooth, else 2 alternate rows,
// else 1 double.
uint32_t BlitModeOfFlags(uint32_t flags);
inline bool IsSixteenBitMode(uint32_t mode) { return mode >= 6; }
inline bool IsSmoothingMode(uint32_t mode) { return mode == 3 || mode == 9; }

inline uint16_t* PairTable16(const BlitContext* context) {
    return reinterpret_cast<uint16_t*>(context->pairTable);
}

// Brings the colour and pair tables up to the held palette and the current
// mode. Returns the pair table's entry width in smoothing modes, else mode.
uint32_t RefreshBlitTables(BlitContext* context);
