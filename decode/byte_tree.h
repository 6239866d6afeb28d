// ByteTree: a prefix code with 8-bit leaves, kept as an array of 32-bit words
// in preorder. Leaf word: bit 31 set, value in bits 0-7. Node word: bit 31
// clear, byte distance from the node to its 1-child (the 0-child is next).
#pragma once

#include <cstdint>

#include "decode/bit_reader.h"

constexpr uint32_t ByteTreeAreaBytes = 2048;
constexpr uint32_t ByteTreeAreaWords = ByteTreeAreaBytes / 4;
constexpr uint32_t ByteTreeLeaf = 0x80000000u;

// Reads one ByteTree description, end bit included, into area (2048 bytes).
// False when the description is damaged: it needs more than the area, runs
// past the stream, or its end bit is 1. The area then holds a tree of one
// leaf of value 0, so decoding from it stays safe.
bool ReadByteTree(BitReader& reader, uint32_t* area);

// Walks the tree from its root, one bit per node. A root leaf costs no bit.
// Written for any reader with ReadBit.
template <class Reader>
inline uint8_t DecodeByte(Reader& reader, const uint32_t* tree) {
    uint32_t word = *tree;
    while (!(word & ByteTreeLeaf)) {
        if (ReadBit(reader)) tree = reinterpret_cast<const uint32_t*>(
                                 reinterpret_cast<const uint8_t*>(tree) + word);
        else
            ++tree;
        word = *tree;
    }
    return static_cast<uint8_t>(word);
}

// A lookup table over a ByteTree, so that a value costs one lookup for
// codes of up to ByteTableMaxBits bits. Entry: bits used in bits 0-4; a
// leaf's value in bits 8-15; or, bit 7 set, the node reached after all the
// table's bits as its word index in bits 8-16, from which the walk goes on.
constexpr uint32_t ByteTableMaxBits = 9;
constexpr uint32_t ByteTableNode = 0x80;
struct ByteTable {
    uint32_t bits;  // 0 for a tree of one leaf
    uint32_t entries[1u << ByteTableMaxBits];
};

// As narrow as the tree's codes allow, at most ByteTableMaxBits.
void BuildByteTable(const uint32_t* tree, ByteTable& table);
