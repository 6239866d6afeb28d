// A ByteTree: a prefix code over 8-bit values, described in preorder (1 for
// an inner node, 0 and the 8-bit value for a leaf, then one 0 end bit).
// Used for the sub-trees of the video trees and for the audio deltas.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "huffman.h"

namespace quorbenc {

struct ByteTreeCode {
    std::vector<int32_t> shape;          // preorder: kShapeNode or a leaf's byte value
    std::array<PrefixCode, 256> codes{};  // the code of every value that has a leaf
    std::array<bool, 256> hasLeaf{};
};

// Huffman code for the counts (length-limited). With no counts at all the
// tree is a single leaf of value 0; with one value it is that single leaf.
ByteTreeCode BuildByteTree(const std::array<uint64_t, 256>& weights);

// Writes the description, end bit included.
void WriteByteTreeDescription(BitWriter& writer, const ByteTreeCode& tree);

// Length of the description in bits: one per node, nine per leaf, one end bit.
uint64_t ByteTreeDescriptionBits(const ByteTreeCode& tree);

inline void WriteByteCode(BitWriter& writer, const ByteTreeCode& tree, uint8_t value) {
    WriteBits(writer, tree.codes[value].bits, tree.codes[value].length);
}

}  // namespace quorbenc
