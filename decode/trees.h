// Unpacking the tree block of a file into its VideoTrees block.
#pragma once

#include <cstdint>

constexpr uint32_t VideoTreesFixedSize = 53352;

// workBuffer holds at least max(8192, (treeBlockSize + 4099) & ~3) bytes,
// the tree block starting at offset 4096. Returns false when the block is
// damaged (the open then fails); never reads or writes outside the buffers.
bool QuorbBuildTrees(uint8_t* workBuffer, uint32_t treeBlockSize, uint8_t* videoTrees,
                     const uint32_t treeSize[4]);
