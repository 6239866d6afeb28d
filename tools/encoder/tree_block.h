// The tree block: the four video trees (MaskTree, ColorTree, FullTree,
// TypeTree) back to back in one bit stream, padded with zero bytes to a
// multiple of 4. Each tree's leaf values go through a low and a high
// ByteTree; a tree leaves one out (flag 0) when the one it would inherit
// from an earlier tree covers its bytes at no greater cost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "word_tree.h"

namespace quorbenc {

enum VideoTreeIndex { kMaskTree = 0, kColorTree = 1, kFullTree = 2, kTypeTree = 3 };

struct TreeBlock {
    std::vector<uint8_t> bytes;  // TreeBlockSize bytes
    uint64_t bitsUsed = 0;
    std::array<uint32_t, 4> treeSize{};
    std::array<bool, 4> lowSubTreeWritten{};
    std::array<bool, 4> highSubTreeWritten{};
};

// Writes the block for four built trees.
TreeBlock WriteTreeBlock(const std::array<const WordTreeCode*, 4>& trees);

// The decoder tells nodes from leaves by one 16-bit value that no literal
// leaf of the four trees holds (recent-value leaves count as 0). False when
// the trees leave no such value.
bool NodeMarkerAvailable(const std::array<const WordTreeCode*, 4>& trees);

// The four trees of a file and its tree block, built from the counts.
struct VideoTreeSet {
    std::array<std::unique_ptr<WordTreeCode>, 4> trees;
    TreeBlock block;
};

// False with a message when the values cannot be coded (no node marker
// value or no free recent-value code left).
// With threads above 1 the four trees are built at once.
bool BuildVideoTrees(const std::array<WordTreeCounts, 4>& counts, VideoTreeSet* out, std::string* error,
                     uint32_t threads = 1);

}  // namespace quorbenc
