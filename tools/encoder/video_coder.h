// Video chunks: a frame is cut into 4 x 4 blocks (a last partial column or
// row of blocks is not coded: the player never writes those pixels), each
// block becomes a skip (unchanged from the previous frame as the player's
// destination holds it), solid, two-colour or full block, and equal blocks
// in a row of block indices form runs whose lengths come from the run-length
// table. Coding is lossless for every block it covers.
//
// A frame is coded in two steps: FrameValues lists the tree values in
// stream order, noting where each one stood in its tree's recent values;
// once the trees of the whole file are known, WriteVideoChunk codes them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tree_block.h"
#include "word_tree.h"

namespace quorbenc {

enum BlockType : uint8_t { kTwoColorBlock = 0, kFullBlock = 1, kSkipBlock = 2, kSolidBlock = 3 };

// Lengths 1..59, 128, 256, 512, 1024, 2048 by index 0..63.
uint32_t RunLength(uint32_t index);
// Table indices whose lengths add up to `length`, longest first.
std::vector<uint8_t> SplitRun(uint32_t length);
// The first of them (length at least 1).
uint32_t FirstRunIndex(uint32_t length);

struct BlockChoice {
    BlockType type;
    uint8_t colour;  // solid blocks only
};

// One choice per covered block in block order. previous is null for a frame
// that must code every block (the first of a file).
std::vector<BlockChoice> ChooseBlocks(const uint8_t* current, const uint8_t* previous, uint32_t width,
                                      uint32_t height);

struct VideoValue {
    uint8_t tree;    // VideoTreeIndex
    uint8_t recent;  // position among the tree's recent values, kNotRecent if absent
    uint16_t value;
};

// Type word: bits 0-1 block type, 2-7 run-length index, 8-15 solid colour.
inline uint16_t TypeWord(BlockType type, uint32_t runIndex, uint8_t colour) {
    return uint16_t(type | (runIndex << 2) | (type == kSolidBlock ? uint32_t(colour) << 8 : 0));
}

void FrameValues(const uint8_t* current, const uint8_t* previous, uint32_t width, uint32_t height,
                 std::vector<VideoValue>* values);

void CountFrameValues(const std::vector<VideoValue>& values, std::array<WordTreeCounts, 4>& counts);

// The video chunk, padded with zero bytes to a multiple of 4 (at least 4).
std::vector<uint8_t> WriteVideoChunk(const std::vector<VideoValue>& values, const VideoTreeSet& trees);

}  // namespace quorbenc
