// A WordTree: a prefix code over 16-bit values with three recent-value
// codes. A leaf whose value equals recent-value code k is the recent-value
// leaf k and yields the decoder's current R_k, so a value equal to a code
// can never be sent as a literal. The codes are therefore picked among
// values that never have to be sent as literals, and every value found in
// the cache goes out as its recent-value leaf.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "byte_tree.h"
#include "huffman.h"
#include "recent_values.h"

namespace quorbenc {

// What a tree has to code over the whole file.
struct WordTreeCounts {
    std::vector<uint64_t> literal = std::vector<uint64_t>(65536, 0);  // values not in the cache
    std::array<uint64_t, 3> recent{};  // values found as R_k (first match)
};

inline void CountWordValue(WordTreeCounts& counts, uint16_t value, int recentPosition) {
    if (recentPosition < kNotRecent) {
        counts.recent[recentPosition]++;
    } else {
        counts.literal[value]++;
    }
}

struct WordTreeCode {
    std::array<uint16_t, 3> recentCodes{};
    std::array<bool, 3> recentLeaf{};           // code k is matched by a leaf
    std::array<PrefixCode, 3> recentLeafCode{};  // the code of recent-value leaf k
    std::vector<PrefixCode> literalCode = std::vector<PrefixCode>(65536);
    std::vector<uint8_t> hasLiteral = std::vector<uint8_t>(65536, 0);
    std::vector<int32_t> shape;  // preorder: kShapeNode or a leaf's 16-bit value
    uint32_t nodes = 0;
    uint32_t leaves = 0;
    uint32_t treeSize = 0;  // 4 x (nodes + leaves), + 12 when a code matches no leaf
    // False when the tree uses so many values that no free value was left for
    // a recent-value leaf it needs; such a tree cannot code its values.
    bool complete = true;
};

// Picks the recent-value codes and builds the length-limited code.
// A tree with nothing to code is a single literal leaf of value 0.
WordTreeCode BuildWordTree(const WordTreeCounts& counts);

// Memory the decoder's unpacked form of the tree takes.
uint32_t WordTreeSize(uint32_t nodes, uint32_t leaves, bool anyCodeUnmatched);

// Writes one value found at recentPosition (kNotRecent when not in the cache).
inline void WriteWordValue(BitWriter& writer, const WordTreeCode& tree, uint16_t value,
                           int recentPosition) {
    const PrefixCode& code = recentPosition < kNotRecent && tree.recentLeaf[recentPosition]
                                 ? tree.recentLeafCode[recentPosition]
                                 : tree.literalCode[value];
    WriteBits(writer, code.bits, code.length);
}

}  // namespace quorbenc
