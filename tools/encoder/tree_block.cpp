/*
 * Builds the four video trees from their counts and writes them as one bit stream. BuildVideoTrees
 * first makes the trees, then rejects sets that cannot be coded, and only then calls
 * WriteTreeBlock. There the low and high sub-trees in force pass from one tree to the next, so the
 * trees have to be written in index order.
 */
#include "tree_block.h"

#include <thread>

namespace quorbenc {
namespace {

struct LeafBytes {
    std::array<uint64_t, 256> low{};
    std::array<uint64_t, 256> high{};
};

// Counts bytes once per leaf, not per use in the video, because the block writes each leaf a
// single time.
LeafBytes CountLeafBytes(const WordTreeCode& tree) {
    LeafBytes bytes;
    for (int32_t item : tree.shape) {
        if (item == kShapeNode) continue;
        bytes.low[uint32_t(item) & 0xFF]++;
        bytes.high[(uint32_t(item) >> 8) & 0xFF]++;
    }
    return bytes;
}

// Bits the leaf bytes cost with a given sub-tree, or UINT64_MAX when it
// lacks one of them.
uint64_t LeafCost(const ByteTreeCode& subTree, const std::array<uint64_t, 256>& uses) {
    uint64_t bits = 0;
    for (int v = 0; v < 256; ++v) {
        if (!uses[v]) continue;
        // One missing byte rules the sub-tree out, since that leaf could not be written. Bytes
        // with no uses are skipped above and need no code.
        if (!subTree.hasLeaf[v]) return UINT64_MAX;
        bits += uses[v] * subTree.codes[v].length;
    }
    return bits;
}

// Chooses between inheriting `current` and writing a fresh sub-tree; returns
// whether a fresh one is written and leaves the one in force in `current`.
bool ChooseSubTree(std::unique_ptr<ByteTreeCode>& current, const std::array<uint64_t, 256>& uses) {
    ByteTreeCode fresh = BuildByteTree(uses);
    if (current) {
        uint64_t inherited = LeafCost(*current, uses);
        uint64_t written = ByteTreeDescriptionBits(fresh) + LeafCost(fresh, uses);
        // A fresh sub-tree also pays for its own description, and a tie goes to inheriting: 900
        // bits inherited against 300 + 600 written returns false. With no current sub-tree, as for
        // the first tree, a fresh one is always written.
        if (inherited != UINT64_MAX && inherited <= written) return false;
    }
    current = std::make_unique<ByteTreeCode>(std::move(fresh));
    return true;
}

}  // namespace

TreeBlock WriteTreeBlock(const std::array<const WordTreeCode*, 4>& trees) {
    TreeBlock block;
    BitWriter writer;
    std::unique_ptr<ByteTreeCode> low, high;
    for (int i = 0; i < 4; ++i) {
        const WordTreeCode& tree = *trees[i];
        LeafBytes uses = CountLeafBytes(tree);
        WriteBit(writer, 1);  // present
        // The flag, and the description if there is one, must precede the shape, whose leaves are
        // coded with the sub-trees now in force.
        block.lowSubTreeWritten[i] = ChooseSubTree(low, uses.low);
        WriteBit(writer, block.lowSubTreeWritten[i]);
        if (block.lowSubTreeWritten[i]) WriteByteTreeDescription(writer, *low);
        block.highSubTreeWritten[i] = ChooseSubTree(high, uses.high);
        WriteBit(writer, block.highSubTreeWritten[i]);
        if (block.highSubTreeWritten[i]) WriteByteTreeDescription(writer, *high);
        for (int k = 0; k < 3; ++k) WriteBits(writer, tree.recentCodes[k], 16);
        for (int32_t item : tree.shape) {
            if (item == kShapeNode) {
                WriteBit(writer, 1);
            } else {
                WriteBit(writer, 0);
                // A leaf 0x1234 goes out as a 0 bit, the low sub-tree's code for 0x34, then the
                // high sub-tree's code for 0x12.
                WriteByteCode(writer, *low, uint8_t(item));
                WriteByteCode(writer, *high, uint8_t(uint32_t(item) >> 8));
            }
        }
        WriteBit(writer, 0);  // end bit
        block.treeSize[i] = tree.treeSize;
    }
    // Taken before FinishBits, so the padding is not counted.
    block.bitsUsed = BitCount(writer);
    block.bytes = FinishBits(writer, 4);
    return block;
}

bool NodeMarkerAvailable(const std::array<const WordTreeCode*, 4>& trees) {
    // Marks from all four trees share one table, because the marker must be absent from every tree
    // at once. Two trees that hold half of the values each already leave none.
    std::vector<uint8_t> marked(65536, 0);
    for (const WordTreeCode* tree : trees) {
        for (uint32_t v = 0; v < 65536; ++v) {
            if (tree->hasLiteral[v]) marked[v] = 1;
        }
        if (tree->recentLeaf[0] || tree->recentLeaf[1] || tree->recentLeaf[2]) marked[0] = 1;
    }
    for (uint32_t v = 0; v < 65536; ++v) {
        if (!marked[v]) return true;
    }
    return false;
}

bool BuildVideoTrees(const std::array<WordTreeCounts, 4>& counts, VideoTreeSet* out, std::string* error,
                     uint32_t threads) {
    static const char* const kNames[4] = {"mask", "colour", "full-block", "type"};
    // Each call writes only its own slot of out->trees and only reads counts, so the threads need
    // no lock.
    auto build = [&](int i) { out->trees[i] = std::make_unique<WordTreeCode>(BuildWordTree(counts[i])); };
    if (threads > 1) {
        std::vector<std::thread> builders;
        // Any thread count above 1 starts four threads, one per tree. They are joined before the
        // trees are looked at.
        for (int i = 0; i < 4; ++i) builders.emplace_back(build, i);
        for (std::thread& builder : builders) builder.join();
    } else {
        for (int i = 0; i < 4; ++i) build(i);
    }
    std::array<const WordTreeCode*, 4> view{};
    for (int i = 0; i < 4; ++i) {
        view[i] = out->trees[i].get();
        // On either failure out->trees is already filled but out->block is left as it was. The
        // error pointer may be null.
        if (!out->trees[i]->complete) {
            if (error)
                *error = std::string("the ") + kNames[i] +
                         " values use nearly every 16-bit value; no recent-value code is left";
            return false;
        }
    }
    if (!NodeMarkerAvailable(view)) {
        if (error) *error = "the frames use every one of the 65536 16-bit values; the trees cannot be coded";
        return false;
    }
    out->block = WriteTreeBlock(view);
    return true;
}

}  // namespace quorbenc
