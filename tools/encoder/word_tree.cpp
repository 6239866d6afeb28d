/*
 * Turns value counts into a finished prefix-code tree over 16-bit values plus up to three
 * recent-value leaves. BuildWordTree puts literals and recent values in one weight array, asks
 * PickFreeValues for values that no literal uses, and hands them out as recent-value codes before
 * any code length is computed. The Huffman helpers then give lengths, codes and a preorder shape,
 * and a last pass turns that shape from symbols into 16-bit values.
 */
#include "word_tree.h"

#include <algorithm>

namespace quorbenc {
namespace {

constexpr uint32_t kRecentSymbol = 65536;  // symbols 65536 + k are the recent-value leaves

// Byte values ordered by how many literal leaves carry them, most first.
std::vector<uint32_t> BytesByLeafCount(const std::vector<uint64_t>& weights, int shift) {
    std::array<uint32_t, 256> perByte{};
    for (uint32_t v = 0; v < 65536; ++v) {
        if (weights[v]) perByte[(v >> shift) & 0xFF]++;
    }
    std::vector<uint32_t> order(256);
    for (uint32_t b = 0; b < 256; ++b) order[b] = b;
    // The stable sort keeps bytes with equal counts in ascending order, so the same counts lead to
    // the same recent-value codes on every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return perByte[a] > perByte[b]; });
    return order;
}

// Up to three distinct values that are never sent as literals, preferring
// ones whose bytes the leaves already use (cheap to describe with the
// sub-trees).
std::vector<uint16_t> PickFreeValues(const std::vector<uint64_t>& weights) {
    std::vector<uint16_t> picked;
    auto consider = [&](uint32_t v) {
        if (picked.size() < 3 && weights[v] == 0 &&
            std::find(picked.begin(), picked.end(), uint16_t(v)) == picked.end())
            picked.push_back(uint16_t(v));
    };
    std::vector<uint32_t> lows = BytesByLeafCount(weights, 0);
    std::vector<uint32_t> highs = BytesByLeafCount(weights, 8);
    constexpr uint32_t kTop = 16;
    // Walks the 16 x 16 grid of common low and high bytes by rising rank sum: sum 0 tries lows[0]
    // with highs[0], sum 1 tries lows[0] with highs[1] and then lows[1] with highs[0].
    for (uint32_t rankSum = 0; rankSum < 2 * kTop && picked.size() < 3; ++rankSum) {
        for (uint32_t i = 0; i < kTop && i <= rankSum; ++i) {
            uint32_t j = rankSum - i;
            if (j < kTop) consider(lows[i] | (highs[j] << 8));
        }
    }
    // This scan can meet values the grid has already picked, which is why consider also tests for
    // duplicates.
    for (uint32_t v = 0; v < 65536 && picked.size() < 3; ++v) consider(v);
    return picked;
}

}  // namespace

// Example: 4 leaves under 3 nodes take 4 x 7 = 28, or 40 when a code has no leaf.
uint32_t WordTreeSize(uint32_t nodes, uint32_t leaves, bool anyCodeUnmatched) {
    return 4 * (nodes + leaves) + (anyCodeUnmatched ? 12 : 0);
}

WordTreeCode BuildWordTree(const WordTreeCounts& counts) {
    WordTreeCode tree;
    std::vector<uint64_t> weights(kRecentSymbol + 3, 0);
    std::copy(counts.literal.begin(), counts.literal.end(), weights.begin());
    bool anything = std::any_of(counts.literal.begin(), counts.literal.end(), [](uint64_t c) { return c; }) ||
                    counts.recent[0] || counts.recent[1] || counts.recent[2];
    if (!anything) weights[0] = 1;

    std::vector<uint64_t> literalWeights(weights.begin(), weights.begin() + kRecentSymbol);
    std::vector<uint16_t> freeValues = PickFreeValues(literalWeights);
    // With fewer than three free values (a tree using nearly every value)
    // the first free value stands in for the codes that get no leaf.
    size_t nextFree = 0;
    // Codes that need a leaf choose first. With counts {0, 5, 0} code 1 gets freeValues[0], and
    // the next loop gives freeValues[1] and freeValues[2] to codes 0 and 2.
    for (int k = 0; k < 3; ++k) {
        if (counts.recent[k] && nextFree < freeValues.size()) {
            tree.recentCodes[k] = freeValues[nextFree++];
            tree.recentLeaf[k] = true;
            weights[kRecentSymbol + k] = counts.recent[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (tree.recentLeaf[k]) continue;
        if (nextFree < freeValues.size()) {
            tree.recentCodes[k] = freeValues[nextFree++];
        } else if (!freeValues.empty()) {
            tree.recentCodes[k] = freeValues[0];
        }
    }

    std::vector<uint8_t> lengths = LimitedCodeLengths(weights, kMaxCodeLength);
    std::vector<PrefixCode> codes = CanonicalCodes(lengths);
    std::vector<int32_t> symbolShape = PreorderShape(lengths, codes);
    // A lone weighted symbol without a shape becomes a tree of one leaf and no nodes.
    if (symbolShape.empty()) {
        for (uint32_t s = 0; s < weights.size(); ++s) {
            if (weights[s]) symbolShape.push_back(int32_t(s));
        }
    }
    // Symbol 65536 + k does not fit in 16 bits, so the shape stores its code value instead: 65537
    // becomes recentCodes[1].
    for (int32_t item : symbolShape) {
        if (item == kShapeNode) {
            tree.shape.push_back(kShapeNode);
            tree.nodes++;
            continue;
        }
        tree.leaves++;
        uint32_t s = uint32_t(item);
        if (s >= kRecentSymbol) {
            int k = int(s - kRecentSymbol);
            tree.recentLeafCode[k] = codes[s];
            tree.shape.push_back(tree.recentCodes[k]);
        } else {
            tree.literalCode[s] = codes[s];
            tree.hasLiteral[s] = 1;
            tree.shape.push_back(int32_t(s));
        }
    }
    tree.complete = true;
    for (int k = 0; k < 3; ++k) {
        if (counts.recent[k] && !tree.recentLeaf[k]) tree.complete = false;
    }
    bool unmatched = !(tree.recentLeaf[0] && tree.recentLeaf[1] && tree.recentLeaf[2]);
    tree.treeSize = WordTreeSize(tree.nodes, tree.leaves, unmatched);
    return tree;
}

}  // namespace quorbenc
