// Where a handle's frames are decoded to: the precomputed address steps of
// the block writers, the change map and, for 16-bit output, the colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quorb/quorb.h"

struct DestinationDescriptor {
    uint8_t kind;         // always 1: a linearly addressed buffer
    uint8_t doubledRows;  // every decoded row is written twice
    uint8_t formatCode;   // 0 8-bit, 0x80 5-5-5, 0xC0 5-6-5
    // Changed-strip iteration: done, wrap pending, started.
    uint8_t iterationDone;
    uint8_t iterationWrapPending;
    uint8_t iterationStarted;
    uint8_t* start;  // the frame's top-left pixel
    uint32_t blocksPerRow;
    uint32_t blockRows;
    int32_t blockStepBack;  // R * L - 4 * P
    int32_t bandStepBack;   // R * L
    int32_t rowStep;        // R
    int32_t bandStep;       // R * (L + 1) - Width * P
    uint32_t width;
    uint32_t decodedHeight;
    uint32_t iterationX;
    uint32_t iterationY;
    uint32_t mapCursor;  // index of the next change-map byte to read
    uint8_t changeMap[1];  // one byte per 16 blocks, then the terminator
};

// The record size S leaves (Width * height) / 256 + 64 bytes or more for the
// fixed fields and the map; the fixed fields must fit in what remains after
// the largest map and its terminator.
static_assert(offsetof(DestinationDescriptor, changeMap) <= 62, "descriptor fixed part too large");

// Record size for a frame of this width and decoded height.
inline uint32_t DestinationRecordSize(uint32_t width, uint32_t decodedHeight, bool sixteenBit) {
    uint32_t size = ((width * decodedHeight) / 256 + 32 + 35) & ~3u;
    return sixteenBit ? size + 512 : size;
}
