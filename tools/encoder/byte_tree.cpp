/*
 * Builds a prefix code from byte counts and writes its description. Codes and shape come from the
 * same lengths, so the codes written later fit the tree described. WriteByteTreeDescription and
 * ByteTreeDescriptionBits walk the same shape and must change together.
 */
#include "byte_tree.h"

namespace quorbenc {

ByteTreeCode BuildByteTree(const std::array<uint64_t, 256>& weights) {
    ByteTreeCode tree;
    std::vector<uint64_t> w(weights.begin(), weights.end());
    int32_t lone = -1;
    size_t used = 0;
    for (int32_t v = 0; v < 256; ++v) {
        if (w[v]) {
            ++used;
            lone = v;
        }
    }
    // A lone value needs no choice between branches, so it skips the length calculation and its
    // entry in codes keeps the default.
    if (used <= 1) {
        int32_t value = used ? lone : 0;
        tree.shape = {value};
        tree.hasLeaf[value] = true;
        return tree;
    }
    std::vector<uint8_t> lengths = LimitedCodeLengths(w, kMaxCodeLength);
    std::vector<PrefixCode> codes = CanonicalCodes(lengths);
    for (int v = 0; v < 256; ++v) {
        if (lengths[v]) {
            tree.codes[v] = codes[v];
            tree.hasLeaf[v] = true;
        }
    }
    tree.shape = PreorderShape(lengths, codes);
    return tree;
}

void WriteByteTreeDescription(BitWriter& writer, const ByteTreeCode& tree) {
    for (int32_t item : tree.shape) {
        if (item == kShapeNode) {
            WriteBit(writer, 1);
        } else {
            WriteBit(writer, 0);
            WriteBits(writer, uint32_t(item), 8);
        }
    }
    WriteBit(writer, 0);
}

uint64_t ByteTreeDescriptionBits(const ByteTreeCode& tree) {
    uint64_t bits = 1;
    // Two leaves under one node take 1 + 9 + 9 bits, 20 with the end bit.
    for (int32_t item : tree.shape) bits += item == kShapeNode ? 1 : 9;
    return bits;
}

}  // namespace quorbenc
