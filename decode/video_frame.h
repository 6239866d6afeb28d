// Decoding one frame's video chunk into the destination of a handle: runs of
// 4 x 4 blocks (two-colour, full, skipped, solid), and the change map.
#pragma once

#include <cstdint>

#include "decode/destination.h"

// RunLengthTable[i]: blocks in a run of run-length index i.
extern const uint16_t RunLengthTable[64];

enum BlockType : uint32_t { TwoColorBlock = 0, FullBlock = 1, SkipBlock = 2, SolidBlock = 3 };

enum class FrameBitReader { Plain, Wide };

// Decodes the chunk [chunk, chunk + chunkBytes) with the handle's trees into
// destination. Reads nothing outside the chunk: when its bits run out the
// frame stops there and the rest counts as skipped. Uses the wide bit reader
// when the vector loops are in use. Returns the bits the frame consumed.
uint64_t DecodeVideoFrame(const uint8_t* chunk, uint32_t chunkBytes, uint8_t* trees,
                          DestinationDescriptor* destination);

// The same with a chosen bit reader, so that tests can compare the two.
uint64_t DecodeVideoFrameWith(FrameBitReader variant, const uint8_t* chunk, uint32_t chunkBytes, uint8_t* trees,
                              DestinationDescriptor* destination);

// Bytes of the change map of a frame, its terminator included.
inline uint32_t ChangeMapBytes(const DestinationDescriptor* destination) {
    return (destination->blocksPerRow * destination->blockRows + 15) / 16 + 1;
}
