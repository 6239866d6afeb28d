// The VideoTrees block of a handle: the four unpacked video trees with their
// first-level tables and recent values. QuorbBuildTrees writes it once per
// file; the frame decoder reads it; colour remapping rewrites output values.
//
// Layout (byte offsets from the block start):
//       0  TreeSize[0..3]                    4 x 32 bits
//      16  first-level table of tree 0       room for 4096 x 32 bits
//   16400  first-level table of tree 1       room for 4096 x 32 bits
//   32784  first-level table of tree 2       room for 4096 x 32 bits
//   49168  first-level table of tree 3       room for 1024 x 32 bits
//   53264  NodeMarker                        low 16 bits of a 32-bit slot;
//          the high 16 bits: the table width of each tree, 4 bits each
//   53268  recent-value record of tree 0..3  4 x (4 x 32 bits)
//   53332  scratch words for absent trees    5 x 32 bits
//   53352  word array of tree 0, then 1, 2, 3, tree i taking TreeSize[i] bytes
//          then, 16-byte aligned, the byte offset of each tree's
//          first-level table (4 x 32 bits) and of its bit counts (4 x 32
//          bits, 0 but for wide tables), then wide first-level tables with
//          their bit counts and second-level tables (below)
//
// Words of a tree array:
//   leaf word  low half: decoded value (never changes)
//              high half: output value (what decoding returns)
//   node word  low half: NodeMarker; high half: leaves in the 0-subtree (the
//              0-child is the next word, the 1-child lies twice that many
//              words further on)
// Every word of an array whose low half is not the NodeMarker is a leaf
// word; spare words at the end of an array are filled with the NodeMarker so
// that they read as nodes and are skipped.
//
// Recent values. Each tree has three recent values R0, R1, R2, each a whole
// leaf word. Their storage (a "place") is the leaf word of the tree's
// recent-value leaf k when a leaf matched recent-value code k, or one of up
// to three words right after the tree's last structure word. A recent-value
// record holds the reset leaf word (decoded value 0, output 0 unless
// remapped) and the byte offsets, from the block start, of the three places.
// Every frame starts by copying the reset leaf word into the three places.
//
// First-level table entry: (byte offset of the word reached) << 8 and the
// bits used in bits 0-5 (0 to 12, so a shift can take the entry as it is).
// Bit 6 is set when the word reached is a node (the walk goes on bit by
// bit); bit 7 when it is a recent-value leaf, so that the frame decoder,
// which keeps the recent values in registers, knows to look there.
// MaskTree is never remapped, so its output values are its decoded values:
// an entry for one of its plain leaves holds the value itself in the high
// half (bits 8-15 zero) and decoding needs no second load.
//
// Second-level tables. An entry with both bits 6 and 7 set stands for a
// node reached after all the table's bits: its offset names a table of 2^k
// entries (16-byte aligned, k from 1 to 8 in the offset's low 4 bits)
// indexed by the next k bits and built the same way from that node, value
// entries included. An entry of such a table whose word is a node (bit 6
// alone) goes on bit by bit. Every node of a tree reached by a first-level
// entry gets one when there is room, k as deep as its sub-tree goes but no
// wider than twice the leaves and nodes it reaches, so the tables together
// take at most three times the tree's size.
//
// Wide tables. A tree whose codes are mostly longer than its room in the
// fixed part allows gets a first-level table of up to WideTableMaxBits bits
// after the arrays instead: four lookups of that many bits still fit in what
// one top-up of the wide reader holds, and one lookup costs less than two.
// Such a table is too large for the first-level cache, so a byte per entry
// beside it repeats the entry's bit count: the next lookup waits only for
// that byte.
//
// Table width: the bits a tree's table is indexed with, 12 (10 for
// TypeTree) or fewer. Fewer when every code is shorter, and also when codes
// longer than the width are rare enough in a Huffman-coded stream that
// walking on bit by bit from the node the entry names costs less than a
// table too large for the first-level cache (trees.cpp, TableWidth).
#pragma once

#include <cstdint>

#include "decode/trees.h"

enum VideoTreeIndex : uint32_t { MaskTree = 0, ColorTree = 1, FullTree = 2, TypeTree = 3 };
constexpr uint32_t VideoTreeCount = 4;

constexpr uint32_t TreeSizesOffset = 0;
constexpr uint32_t FirstLevelTablesOffset = 16;
constexpr uint32_t NodeMarkerOffset = 53264;
constexpr uint32_t RecentRecordsOffset = 53268;
constexpr uint32_t AbsentTreeScratchOffset = 53332;
constexpr uint32_t TreeArraysOffset = VideoTreesFixedSize;
static_assert(AbsentTreeScratchOffset + 20 == VideoTreesFixedSize, "VideoTrees layout");

// Bits looked up at once: 12 for the mask, colour and full trees, 10 for the
// type tree.
constexpr uint32_t FirstLevelBitsUsedMask = 0x3F;
constexpr uint32_t FirstLevelNode = 0x40;
constexpr uint32_t FirstLevelRecentLeaf = 0x80;
constexpr uint32_t FirstLevelSubTable = FirstLevelNode | FirstLevelRecentLeaf;
constexpr uint32_t SecondLevelMaxBits = 8;
constexpr uint32_t WideTableMaxBits = 14;
inline uint32_t FirstLevelOffset(uint32_t entry) { return entry >> 8; }
inline bool IsSubTableEntry(uint32_t entry) { return (entry & FirstLevelSubTable) == FirstLevelSubTable; }
// The table a sub-table entry names, and its width.
inline uint32_t SubTableOffset(uint32_t entry) { return FirstLevelOffset(entry) & ~15u; }
inline uint32_t SubTableBits(uint32_t entry) { return FirstLevelOffset(entry) & 15; }

inline uint32_t FirstLevelBits(uint32_t tree) { return tree == TypeTree ? 10 : 12; }
constexpr bool HasValueEntries(uint32_t tree) { return tree == MaskTree; }
// The value of a MaskTree plain-leaf entry, in the high half.
inline uint32_t EntryValueBits(uint32_t entry) { return entry & 0xFFFF0000u; }
inline uint32_t FirstLevelTableOffset(uint32_t tree) { return FirstLevelTablesOffset + tree * 4096 * 4; }

inline uint32_t* BlockWord(uint8_t* trees, uint32_t byteOffset) {
    return reinterpret_cast<uint32_t*>(trees + byteOffset);
}
inline const uint32_t* BlockWord(const uint8_t* trees, uint32_t byteOffset) {
    return reinterpret_cast<const uint32_t*>(trees + byteOffset);
}

inline uint32_t TreeSizeOf(const uint8_t* trees, uint32_t tree) {
    return BlockWord(trees, TreeSizesOffset)[tree];
}
inline uint16_t NodeMarkerOf(const uint8_t* trees) {
    return static_cast<uint16_t>(*BlockWord(trees, NodeMarkerOffset));
}
inline uint32_t TableWidthOf(const uint8_t* trees, uint32_t tree) {
    return (*BlockWord(trees, NodeMarkerOffset) >> (16 + 4 * tree)) & 15;
}
inline uint32_t TreeArrayOffset(const uint8_t* trees, uint32_t tree) {
    uint32_t offset = TreeArraysOffset;
    for (uint32_t i = 0; i < tree; ++i) offset += TreeSizeOf(trees, i);
    return offset;
}
// Where the four table offsets sit, right after the arrays.
inline uint32_t TableOffsetsOffset(const uint8_t* trees) {
    return (TreeArrayOffset(trees, VideoTreeCount) + 15) & ~15u;
}
inline uint32_t FirstLevelTableAt(const uint8_t* trees, uint32_t tree) {
    return BlockWord(trees, TableOffsetsOffset(trees))[tree];
}
inline uint32_t* FirstLevelTable(uint8_t* trees, uint32_t tree) {
    return BlockWord(trees, FirstLevelTableAt(trees, tree));
}
// A wide table's bit counts, null for tables in the fixed part.
inline const uint8_t* FirstLevelLengths(const uint8_t* trees, uint32_t tree) {
    const uint32_t at = BlockWord(trees, TableOffsetsOffset(trees))[VideoTreeCount + tree];
    return at ? trees + at : nullptr;
}

// The word array of a tree and its length in words (TreeSize / 4). It holds
// the structure, the places of unmatched recent values and spare words.
inline uint32_t* TreeWords(uint8_t* trees, uint32_t tree) {
    return BlockWord(trees, TreeArrayOffset(trees, tree));
}
inline uint32_t TreeWordCount(const uint8_t* trees, uint32_t tree) { return TreeSizeOf(trees, tree) / 4; }

inline bool IsLeafWord(uint32_t word, uint16_t nodeMarker) { return static_cast<uint16_t>(word) != nodeMarker; }
inline uint16_t DecodedValue(uint32_t leafWord) { return static_cast<uint16_t>(leafWord); }
inline uint16_t OutputValue(uint32_t leafWord) { return static_cast<uint16_t>(leafWord >> 16); }
inline uint32_t WithOutputValue(uint32_t leafWord, uint16_t output) {
    return (leafWord & 0xFFFFu) | (uint32_t(output) << 16);
}

// Recent-value record of a tree: word 0 the reset leaf, words 1-3 the byte
// offsets of the places of R0, R1, R2.
inline uint32_t* RecentRecord(uint8_t* trees, uint32_t tree) {
    return BlockWord(trees, RecentRecordsOffset + tree * 16);
}
inline uint32_t* ResetLeafWord(uint8_t* trees, uint32_t tree) { return RecentRecord(trees, tree); }
// The current word of recent value k (0 to 2) of a tree.
inline uint32_t* RecentValueWord(uint8_t* trees, uint32_t tree, uint32_t k) {
    return BlockWord(trees, RecentRecord(trees, tree)[1 + k]);
}

// Calls visit(uint32_t& leafWord) for every leaf word of a tree's array,
// recent-value places included.
template <class Visit>
void ForEachLeafWord(uint8_t* trees, uint32_t tree, Visit visit) {
    uint16_t marker = NodeMarkerOf(trees);
    uint32_t* words = TreeWords(trees, tree);
    uint32_t count = TreeWordCount(trees, tree);
    for (uint32_t i = 0; i < count; ++i)
        if (IsLeafWord(words[i], marker)) visit(words[i]);
}

// Puts the reset leaf word into the three places of every tree, as at the
// start of every frame.
void ResetRecentValues(uint8_t* trees);
