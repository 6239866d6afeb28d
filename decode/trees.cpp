// Unpacking the tree block: four WordTrees, each with its leaf values coded
// by one or two ByteTrees, into the VideoTrees block (layout in
// video_trees.h).
#include <algorithm>
#include <cstring>

#include "decode/byte_tree.h"
#include "decode/tree_structure.h"
#include "decode/video_trees.h"
#include "decode/word_decode.h"

namespace {

// Word forms used while the trees are read; rewritten once the NodeMarker
// is known.
constexpr uint32_t kBuildNode = 0x80000000u;    // low 16 bits: leaves of the 0-subtree
constexpr uint32_t kBuildRecent = 0x40000000u;  // low 2 bits: which recent value
constexpr uint32_t kLowArea = 0;
constexpr uint32_t kHighArea = 2048;
constexpr uint32_t kTreeBlockOffset = 4096;
constexpr uint32_t kUsedValueBytes = 8192;
// Table entries keep a byte offset in 24 bits.
constexpr uint64_t kLargestBlock = 1u << 24;

uint64_t TreeArraysEnd(const uint32_t treeSize[4]) {
    uint64_t end = VideoTreesFixedSize;
    for (uint32_t i = 0; i < VideoTreeCount; ++i) end += treeSize[i];
    return end;
}
uint64_t TableOffsetsStart(const uint32_t treeSize[4]) { return (TreeArraysEnd(treeSize) + 15) & ~uint64_t(15); }
uint64_t SecondLevelStart(const uint32_t treeSize[4]) { return TableOffsetsStart(treeSize) + 32; }

struct WordLeaves {
    const uint32_t* low;
    const uint32_t* high;
    uint16_t codes[3];
    uint32_t recentLeaf[3];  // index of the leaf that holds recent value k, or kNone
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    bool Leaf(BitReader& reader, uint32_t* words, uint32_t index) {
        uint32_t value = DecodeByte(reader, low);
        value |= uint32_t(DecodeByte(reader, high)) << 8;
        for (uint32_t k = 0; k < 3; ++k) {
            if (value != codes[k]) continue;
            // A second leaf with the same code stays a literal.
            if (recentLeaf[k] != kNone) break;
            recentLeaf[k] = index;
            words[index] = kBuildRecent | k;
            return true;
        }
        words[index] = value;
        return true;
    }
    bool Node(uint32_t* words, uint32_t index, uint32_t distance) {
        uint32_t leaves = distance / 2;  // a 0-subtree of n leaves takes 2n - 1 words
        if (leaves > 0xFFFF) return false;
        words[index] = kBuildNode | leaves;
        return true;
    }
};

struct BuiltTree {
    bool present;
    uint32_t offset;      // byte offset of the array in the block
    uint32_t wordCount;   // structure words
    uint32_t placeCount;  // structure words plus places of unmatched recent values
    uint32_t places[3];   // byte offsets of the three places
    uint32_t tableWidth;  // the bits the table is indexed with
    uint32_t tableAt;     // byte offset of the first-level table
    uint32_t lengthsAt;   // byte offset of a wide table's bit counts, or 0
};

struct TableBuild {
    uint8_t* trees;
    const uint32_t* words;
    uint32_t arrayOffset;
    bool valueEntries;
    uint32_t subCursor;  // where the next second-level table goes
    uint32_t subEnd;     // end of the room for them
};

// Leaves and nodes reached after at most `limit` bits from a node.
uint32_t CountTerminals(const uint32_t* words, uint32_t index, uint32_t limit) {
    uint32_t word = words[index];
    if (!(word & kBuildNode) || limit == 0) return 1;
    return CountTerminals(words, index + 1, limit - 1) + CountTerminals(words, index + 2 * (word & 0xFFFF), limit - 1);
}

// A second-level table's width for the sub-tree at `index`: as deep as its
// codes go, up to SecondLevelMaxBits, while the table has at most twice as
// many entries as it reaches leaves and nodes.
uint32_t SubTableWidth(const uint32_t* words, uint32_t index) {
    uint32_t width = 1;
    while (width < SecondLevelMaxBits && (1u << (width + 1)) <= 2 * CountTerminals(words, index, width + 1) &&
           CountTerminals(words, index, width + 1) > CountTerminals(words, index, width))
        ++width;
    return width;
}

void FillTable(TableBuild& build, uint32_t* table, uint32_t tableBits, bool firstLevel, uint32_t index,
               uint32_t depth, uint32_t prefix) {
    uint32_t word = build.words[index];
    if (depth == tableBits || !(word & kBuildNode)) {
        uint32_t entry = ((build.arrayOffset + index * 4) << 8) | depth;
        if (word & kBuildNode) {
            entry |= FirstLevelNode;
            const uint32_t width = firstLevel ? SubTableWidth(build.words, index) : 0;
            const uint32_t bytes = width ? std::max(16u, 4u << width) : 0;
            if (width && build.subEnd - build.subCursor >= bytes) {
                const uint32_t at = build.subCursor;
                build.subCursor += bytes;
                FillTable(build, BlockWord(build.trees, at), width, false, index, 0, 0);
                entry = ((at | width) << 8) | FirstLevelSubTable | depth;
            }
        } else if (word & kBuildRecent) {
            entry |= FirstLevelRecentLeaf;
        } else if (build.valueEntries) {
            entry = (word << 16) | depth;
        }
        for (uint32_t x = prefix; x < (1u << tableBits); x += 1u << depth) table[x] = entry;
        return;
    }
    FillTable(build, table, tableBits, firstLevel, index + 1, depth + 1, prefix);
    FillTable(build, table, tableBits, firstLevel, index + 2 * (word & 0xFFFF), depth + 1, prefix | (1u << depth));
}

// Leaves within `limit` bits of the root, counted by depth.
void CountShallowLeaves(const uint32_t* words, uint32_t index, uint32_t depth, uint32_t limit,
                        uint32_t (&leaves)[WideTableMaxBits + 1]) {
    uint32_t word = words[index];
    if (!(word & kBuildNode)) {
        ++leaves[depth];
        return;
    }
    if (depth == limit) return;
    CountShallowLeaves(words, index + 1, depth + 1, limit, leaves);
    CountShallowLeaves(words, index + 2 * (word & 0xFFFF), depth + 1, limit, leaves);
}

// How many bits a tree's table is indexed with: as few as reach every leaf,
// else the fewest (from kNarrowestTable up) after which at most 1/64 of the
// values of a stream coded with the tree go on bit by bit, a code of n bits
// standing for about 2^-n of them. A small table stays in the first-level
// cache next to the others, which matters more than the rare longer walk.
constexpr uint32_t kNarrowestTable = 8;
uint32_t TableWidth(const uint32_t* words, uint32_t tableBits) {
    uint32_t leaves[WideTableMaxBits + 1] = {};
    CountShallowLeaves(words, 0, 0, tableBits, leaves);
    const uint64_t whole = uint64_t(1) << tableBits;
    uint64_t covered = 0;  // share of the code space reached, in units of 2^-tableBits
    for (uint32_t width = 0; width < tableBits; ++width) {
        covered += uint64_t(leaves[width]) << (tableBits - width);
        if (covered == whole || (width >= kNarrowestTable && (whole - covered) * 64 <= whole)) return width;
    }
    return tableBits;
}

bool ReadWordTree(BitReader& reader, uint8_t* workBuffer, uint8_t* trees, uint32_t tree,
                  bool& haveLow, bool& haveHigh, BuiltTree& built, uint32_t& subCursor, uint32_t subEnd) {
    uint32_t treeSize = TreeSizeOf(trees, tree);
    built.present = ReadBit(reader) != 0;
    if (!built.present) return !Overrun(reader);

    uint32_t* low = reinterpret_cast<uint32_t*>(workBuffer + kLowArea);
    uint32_t* high = reinterpret_cast<uint32_t*>(workBuffer + kHighArea);
    if (ReadBit(reader)) {
        if (!ReadByteTree(reader, low)) return false;
        haveLow = true;
    }
    if (ReadBit(reader)) {
        if (!ReadByteTree(reader, high)) return false;
        haveHigh = true;
    }
    // A tree may only reuse sub-trees that an earlier tree read.
    if (!haveLow || !haveHigh) return false;

    WordLeaves leaves{low, high, {}, {WordLeaves::kNone, WordLeaves::kNone, WordLeaves::kNone}};
    for (uint16_t& code : leaves.codes) code = static_cast<uint16_t>(ReadBits(reader, 16));

    uint32_t* words = BlockWord(trees, built.offset);
    int64_t used = ReadTreeStructure(reader, words, treeSize / 4, leaves);
    if (used <= 0) return false;
    built.wordCount = static_cast<uint32_t>(used);

    // Unmatched recent values live right after the structure, inside TreeSize.
    uint32_t next = built.wordCount;
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t index = leaves.recentLeaf[k];
        if (index == WordLeaves::kNone) {
            if (next >= treeSize / 4) return false;
            index = next++;
            words[index] = kBuildRecent | k;
        }
        built.places[k] = built.offset + index * 4;
    }
    built.placeCount = next;
    uint32_t width = TableWidth(words, FirstLevelBits(tree));
    built.tableAt = FirstLevelTableOffset(tree);
    if (width == FirstLevelBits(tree)) {
        const uint32_t wide = TableWidth(words, WideTableMaxBits);
        const uint32_t at = (subCursor + 63) & ~63u;
        if (wide > width && at >= subCursor && subEnd >= at && subEnd - at >= (5u << wide)) {
            width = wide;
            built.tableAt = at;
            built.lengthsAt = at + (4u << wide);
            subCursor = at + (5u << wide);
        }
    }
    TableBuild build{trees, words, built.offset, HasValueEntries(tree), subCursor, subEnd};
    uint32_t* table = BlockWord(trees, built.tableAt);
    FillTable(build, table, width, true, 0, 0, 0);
    subCursor = build.subCursor;
    if (built.lengthsAt)
        for (uint32_t x = 0; x < (1u << width); ++x) trees[built.lengthsAt + x] = table[x] & FirstLevelBitsUsedMask;
    built.tableWidth = width;
    return true;
}

void MarkUsed(uint8_t* used, uint32_t value) { used[value >> 3] |= uint8_t(1u << (value & 7)); }

}  // namespace

uint64_t VideoTreesAllocation(const uint32_t treeSize[4]) {
    // Word arrays must stay 32-bit aligned.
    for (uint32_t i = 0; i < VideoTreeCount; ++i)
        if (treeSize[i] % 4) return 0;
    const uint64_t arrays = TreeArraysEnd(treeSize);
    if (SecondLevelStart(treeSize) > kLargestBlock) return 0;
    // Second-level tables take up to three times each tree (video_trees.h),
    // a wide table up to about twice a tree whose codes need one. A block
    // too large for that gets what fits; where tables run out, decoding
    // goes on through narrower ones and bit by bit.
    const uint64_t wanted = SecondLevelStart(treeSize) + 5 * (arrays - VideoTreesFixedSize) + 64 * VideoTreeCount;
    return std::min<uint64_t>(wanted, kLargestBlock);
}

bool QuorbBuildTrees(uint8_t* workBuffer, uint32_t treeBlockSize, uint8_t* trees, const uint32_t treeSize[4]) {
    const uint64_t allocation = VideoTreesAllocation(treeSize);
    if (allocation == 0) return false;
    uint32_t subCursor = static_cast<uint32_t>(SecondLevelStart(treeSize));
    const uint32_t subEnd = static_cast<uint32_t>(allocation);

    std::memset(trees, 0, VideoTreesFixedSize);
    std::memcpy(BlockWord(trees, TreeSizesOffset), treeSize, 16);

    BitReader reader;
    StartBitReader(reader, workBuffer + kTreeBlockOffset, treeBlockSize);
    BuiltTree built[VideoTreeCount] = {};
    bool haveLow = false, haveHigh = false;
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        built[i].offset = TreeArrayOffset(trees, i);
        if (!ReadWordTree(reader, workBuffer, trees, i, haveLow, haveHigh, built[i], subCursor, subEnd)) return false;
    }

    // Every decoded value in use; a recent-value leaf counts as 0.
    uint8_t* used = workBuffer;
    std::memset(used, 0, kUsedValueBytes);
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        if (!built[i].present) continue;
        const uint32_t* words = BlockWord(trees, built[i].offset);
        for (uint32_t w = 0; w < built[i].wordCount; ++w) {
            uint32_t word = words[w];
            if (word & kBuildNode) continue;
            MarkUsed(used, word & kBuildRecent ? 0 : word);
        }
    }
    uint32_t marker = 0;
    while (marker < 65536 && (used[marker >> 3] & (1u << (marker & 7)))) ++marker;
    if (marker == 65536) return false;
    uint32_t* tableOffsets = BlockWord(trees, static_cast<uint32_t>(TableOffsetsStart(treeSize)));
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        tableOffsets[i] = built[i].present ? built[i].tableAt : FirstLevelTableOffset(i);
        tableOffsets[VideoTreeCount + i] = built[i].present ? built[i].lengthsAt : 0;
    }
    uint32_t tableWidths = 0;
    for (uint32_t i = 0; i < VideoTreeCount; ++i) tableWidths |= built[i].tableWidth << (4 * i);
    *BlockWord(trees, NodeMarkerOffset) = marker | (tableWidths << 16);

    // Final word forms; spare words read as nodes so that leaf scans skip them.
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        uint32_t* words = BlockWord(trees, built[i].offset);
        uint32_t count = treeSize[i] / 4;
        uint32_t structure = built[i].present ? built[i].wordCount : 0;
        uint32_t places = built[i].present ? built[i].placeCount : 0;
        for (uint32_t w = 0; w < count; ++w) {
            uint32_t word = words[w];
            if (w >= places)
                words[w] = marker;
            else if (w >= structure || (word & kBuildRecent))
                words[w] = 0;  // a recent value, holding the reset leaf
            else if (word & kBuildNode)
                words[w] = ((word & 0xFFFF) << 16) | marker;
            else
                words[w] = word | (word << 16);
        }
    }

    // Recent-value records. Absent trees share scratch words outside every
    // array: their table leads to a constant leaf of output 0.
    uint32_t absentLeaf = AbsentTreeScratchOffset;
    *BlockWord(trees, absentLeaf) = marker == 0 ? 1 : 0;
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        uint32_t* record = RecentRecord(trees, i);
        record[0] = 0;
        if (built[i].present) {
            for (uint32_t k = 0; k < 3; ++k) record[1 + k] = built[i].places[k];
        } else {
            for (uint32_t k = 0; k < 3; ++k) record[1 + k] = AbsentTreeScratchOffset + 4 * (1 + k);
            uint32_t* table = BlockWord(trees, FirstLevelTableOffset(i));
            // A MaskTree entry holds the value, 0, instead.
            uint32_t entry = HasValueEntries(i) ? 0 : absentLeaf << 8;
            for (uint32_t x = 0; x < (1u << FirstLevelBits(i)); ++x) table[x] = entry;
        }
    }
    return true;
}

VideoTree OpenVideoTree(uint8_t* trees, uint32_t tree) {
    VideoTree view;
    view.table = FirstLevelTable(trees, tree);
    view.tableBits = TableWidthOf(trees, tree);
    view.valueEntries = HasValueEntries(tree);
    view.base = trees;
    view.place0 = RecentValueWord(trees, tree, 0);
    view.place1 = RecentValueWord(trees, tree, 1);
    view.place2 = RecentValueWord(trees, tree, 2);
    view.nodeMarker = NodeMarkerOf(trees);
    return view;
}

void ResetRecentValues(uint8_t* trees) {
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        uint32_t reset = *ResetLeafWord(trees, i);
        for (uint32_t k = 0; k < 3; ++k) *RecentValueWord(trees, i, k) = reset;
    }
}
