// DecodeWord: one value from a video tree, through its first-level table
// (and a second-level one for longer codes),
// with the recent-value cache update. Written once for every bit reader
// variant; a reader provides PeekBits(r, n) (at least n bits buffered, the
// next n returned unconsumed), SkipBits(r, n) and ReadBit(r).
#pragma once

#include <cstdint>

#include "decode/bit_reader.h"
#include "decode/video_trees.h"

// A video tree as the decoders use it: pointers resolved once per frame.
struct VideoTree {
    const uint32_t* table;
    uint32_t tableBits;  // the tree's table width
    bool valueEntries;   // plain-leaf entries hold the value (MaskTree)
    const uint8_t* base;  // the VideoTrees block; table entries are offsets into it
    uint32_t* place0;
    uint32_t* place1;
    uint32_t* place2;
    uint16_t nodeMarker;
};

VideoTree OpenVideoTree(uint8_t* trees, uint32_t tree);

inline uint32_t PeekBits(BitReader& reader, uint32_t n) {
    if (reader.count < n) {
        reader.bits |= LoadStreamBytes(reader, 2) << reader.count;
        reader.position += 2;
        reader.count += 16;
    }
    return reader.bits & ((1u << n) - 1);
}
inline void SkipBits(BitReader& reader, uint32_t n) {
    reader.bits >>= n;
    reader.count -= n;
}

template <class Reader>
inline uint16_t DecodeWordWith(Reader& reader, const VideoTree& tree) {
    uint32_t entry = tree.table[PeekBits(reader, tree.tableBits)];
    SkipBits(reader, entry & FirstLevelBitsUsedMask);
    if (IsSubTableEntry(entry)) {
        const uint32_t* sub = reinterpret_cast<const uint32_t*>(tree.base + SubTableOffset(entry));
        entry = sub[PeekBits(reader, SubTableBits(entry))];
        SkipBits(reader, entry & FirstLevelBitsUsedMask);
    }
    uint32_t word;
    if (tree.valueEntries && !(entry & (FirstLevelNode | FirstLevelRecentLeaf))) {
        // The leaf word, output and decoded value alike.
        word = EntryValueBits(entry) | (entry >> 16);
    } else {
        const uint32_t* at = reinterpret_cast<const uint32_t*>(tree.base + FirstLevelOffset(entry));
        word = *at;
        while (static_cast<uint16_t>(word) == tree.nodeMarker) {
            at += ReadBit(reader) ? 2 * (word >> 16) : 1;
            word = *at;
        }
    }
    if (word != *tree.place0) {
        *tree.place2 = *tree.place1;
        *tree.place1 = *tree.place0;
        *tree.place0 = word;
    }
    return static_cast<uint16_t>(word >> 16);
}

// The output value of the next leaf of tree (for a recent-value leaf, the
// current recent value's), then the recent values are updated.
inline uint16_t DecodeWord(BitReader& reader, const VideoTree& tree) { return DecodeWordWith(reader, tree); }
