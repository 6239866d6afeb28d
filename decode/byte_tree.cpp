/*
 * Parses a prefix code into a preorder word array, then flattens its top levels into a lookup
 * table. ReadTreeStructure gets ByteLeaves to write the words. BuildByteTable measures the depth
 * first, because Fill stops its recursion at table.bits.
 */
#include "decode/byte_tree.h"

#include "decode/tree_structure.h"

namespace {

struct ByteLeaves {
    bool Leaf(BitReader& reader, uint32_t* words, uint32_t index) {
        words[index] = ByteTreeLeaf | ReadBits(reader, 8);
        return true;
    }
    bool Node(uint32_t* words, uint32_t index, uint32_t distance) {
        // The distance counts words; stored as bytes, it is divided by 4 again wherever an index
        // is needed.
        words[index] = distance * 4;
        return true;
    }
};

}  // namespace

bool ReadByteTree(BitReader& reader, uint32_t* area) {
    ByteLeaves leaves;
    if (ReadTreeStructure(reader, area, ByteTreeAreaWords, leaves) > 0) return true;
    area[0] = ByteTreeLeaf;
    return false;
}

namespace {

uint32_t Depth(const uint32_t* tree, uint32_t index, uint32_t limit) {
    const uint32_t word = tree[index];
    if ((word & ByteTreeLeaf) || limit == 0) return 0;
    const uint32_t zero = Depth(tree, index + 1, limit - 1), one = Depth(tree, index + word / 4, limit - 1);
    return 1 + (zero > one ? zero : one);
}

void Fill(const uint32_t* tree, ByteTable& table, uint32_t index, uint32_t depth, uint32_t prefix) {
    const uint32_t word = tree[index];
    if ((word & ByteTreeLeaf) || depth == table.bits) {
        const uint32_t entry = word & ByteTreeLeaf ? (word & 0xFF) << 8 | depth : index << 8 | ByteTableNode | depth;
        // Codes occupy the index from bit 0 up, so copies lie 1 << depth apart: with bits 3, a
        // leaf at depth 2 and prefix 1 fills entries 1 and 5.
        for (uint32_t x = prefix; x < (1u << table.bits); x += 1u << depth) table.entries[x] = entry;
        return;
    }
    Fill(tree, table, index + 1, depth + 1, prefix);
    Fill(tree, table, index + word / 4, depth + 1, prefix | (1u << depth));
}

}  // namespace

void BuildByteTable(const uint32_t* tree, ByteTable& table) {
    table.bits = Depth(tree, 0, ByteTableMaxBits);
    Fill(tree, table, 0, 0, 0);
}
