// Unpacking the tree block of a file into its VideoTrees block.
#pragma once

#include <cstdint>

constexpr uint32_t VideoTreesFixedSize = 53352;

// Bytes to allocate for a VideoTrees block: its memory figure (the fixed
// part and the four tree sizes) and, after the tree arrays, room for the
// second-level tables of codes longer than a first-level table. That room
// is the decoder's own and stays out of the figure. 0 when a size is not a
// multiple of 4 or the block would be too large to address.
uint64_t VideoTreesAllocation(const uint32_t treeSize[4]);

// videoTrees holds VideoTreesAllocation(treeSize) bytes. workBuffer holds at least max(8192, (treeBlockSize + 4099) & ~3) bytes,
// the tree block starting at offset 4096. Returns false when the block is
// damaged (the open then fails); never reads or writes outside the buffers.
bool QuorbBuildTrees(uint8_t* workBuffer, uint32_t treeBlockSize, uint8_t* videoTrees,
                     const uint32_t treeSize[4]);
