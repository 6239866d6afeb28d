/*
 * Turns symbol weights into prefix codes in three steps, each fed by the ones before: limited code
 * lengths from the weights, canonical codes from the lengths, then the preorder tree shape from
 * both. The lengths alone fix the codes, so any change in how ties are broken among equal weights
 * changes the bits written.
 */
#include "huffman.h"

#include <algorithm>
#include <numeric>

namespace quorbenc {
namespace {

// Plain Huffman depths by the two-queue method over symbols sorted by
// ascending weight.
std::vector<uint32_t> HuffmanDepths(const std::vector<uint64_t>& weights,
                                    const std::vector<uint32_t>& ascending) {
    // Needs at least two symbols. Of the 2n - 1 nodes, the leaves come first in ascending weight,
    // inner nodes follow as they are made, and the root is last.
    size_t n = ascending.size();
    std::vector<uint64_t> nodeWeight(2 * n - 1);
    std::vector<uint32_t> parent(2 * n - 1, 0);
    for (size_t i = 0; i < n; ++i) nodeWeight[i] = weights[ascending[i]];
    size_t leafNext = 0, innerNext = n, innerEnd = n;
    // Merged weights never decrease, so both queues stay sorted and the lightest node is at one of
    // the two fronts. Ties take the leaf, which keeps the tree shallow. Weights 1, 1, 2, 4 give
    // depths 3, 3, 2, 1.
    auto takeLightest = [&]() {
        if (leafNext < n && (innerNext >= innerEnd || nodeWeight[leafNext] <= nodeWeight[innerNext]))
            return leafNext++;
        return innerNext++;
    };
    while (innerEnd < 2 * n - 1) {
        size_t a = takeLightest();
        size_t b = takeLightest();
        nodeWeight[innerEnd] = nodeWeight[a] + nodeWeight[b];
        parent[a] = uint32_t(innerEnd);
        parent[b] = uint32_t(innerEnd);
        ++innerEnd;
    }
    // Parents always lie after their children, so one backward sweep gives depths.
    std::vector<uint32_t> depth(2 * n - 1, 0);
    for (size_t i = 2 * n - 1; i-- > 0;) {
        if (i != 2 * n - 2) depth[i] = depth[parent[i]] + 1;
    }
    depth.resize(n);
    return depth;
}

}  // namespace

std::vector<uint8_t> LimitedCodeLengths(const std::vector<uint64_t>& weights, uint32_t maxLength) {
    std::vector<uint8_t> lengths(weights.size(), 0);
    std::vector<uint32_t> used;
    for (uint32_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0) used.push_back(i);
    }
    if (used.size() <= 1) return lengths;
    std::stable_sort(used.begin(), used.end(),
                     [&](uint32_t a, uint32_t b) { return weights[a] < weights[b]; });
    std::vector<uint32_t> depth = HuffmanDepths(weights, used);

    // Count codes per length, folding everything too long into maxLength,
    // then restore the Kraft sum by moving codes one level down.
    uint32_t longest = *std::max_element(depth.begin(), depth.end());
    std::vector<uint64_t> perLength(std::max(longest, maxLength) + 2, 0);
    for (uint32_t d : depth) perLength[std::min(d, maxLength)]++;
    uint64_t kraft = 0;
    // The sum is kept in units of one maxLength code, so a code of length l weighs 2^(maxLength -
    // l) and a complete tree weighs exactly full.
    for (uint32_t l = 1; l <= maxLength; ++l) kraft += perLength[l] << (maxLength - l);
    const uint64_t full = uint64_t(1) << maxLength;
    // Each round drops one longest code and splits a shorter one into two a level down. The number
    // of codes stays the same and the sum falls by one. With maxLength 2, depths 3, 3, 2, 1 fold
    // to one code of length 1 and three of length 2, a sum of 5 against 4; one round leaves four
    // codes of length 2.
    while (kraft > full) {
        perLength[maxLength]--;
        for (uint32_t l = maxLength - 1; l >= 1; --l) {
            if (perLength[l] > 0) {
                perLength[l]--;
                perLength[l + 1] += 2;
                break;
            }
        }
        kraft--;
    }

    // The heaviest symbols take the shortest codes.
    std::vector<uint32_t> heaviestFirst(used.rbegin(), used.rend());
    std::stable_sort(heaviestFirst.begin(), heaviestFirst.end(),
                     [&](uint32_t a, uint32_t b) { return weights[a] > weights[b]; });
    size_t next = 0;
    for (uint32_t l = 1; l <= maxLength; ++l) {
        // Among equal weights the higher symbol index comes first, and so gets the shorter code
        // where lengths differ.
        for (uint64_t k = 0; k < perLength[l]; ++k) lengths[heaviestFirst[next++]] = uint8_t(l);
    }
    return lengths;
}

std::vector<PrefixCode> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    std::vector<PrefixCode> codes(lengths.size());
    uint32_t longest = 0;
    for (uint8_t l : lengths) longest = std::max<uint32_t>(longest, l);
    std::vector<uint64_t> perLength(longest + 2, 0);
    for (uint8_t l : lengths) {
        if (l) perLength[l]++;
    }
    std::vector<uint64_t> nextCode(longest + 2, 0);
    uint64_t code = 0;
    for (uint32_t l = 1; l <= longest; ++l) {
        // Lengths 2, 1, 2 give first codes 0 for length 1 and (0 + 1) << 1 = 2 for length 2, so
        // the symbols get 10, 0 and 11 in binary.
        code = (code + perLength[l - 1]) << 1;
        nextCode[l] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
        uint32_t l = lengths[s];
        if (l == 0) continue;
        uint64_t value = nextCode[l]++;
        // The most significant bit of the canonical value is the root branch.
        uint32_t reversed = 0;
        // Reverses the code for a stream read from bit 0: binary 10 becomes bits = 1.
        for (uint32_t i = 0; i < l; ++i) reversed |= uint32_t((value >> (l - 1 - i)) & 1) << i;
        codes[s].bits = reversed;
        codes[s].length = uint8_t(l);
    }
    return codes;
}

// The lengths must form a complete code, as those from LimitedCodeLengths do. An inner node with
// one child would put -1 on the stack as an index.
std::vector<int32_t> PreorderShape(const std::vector<uint8_t>& lengths,
                                   const std::vector<PrefixCode>& codes) {
    std::vector<int32_t> shape;
    size_t coded = 0;
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) ++coded;
    }
    if (coded == 0) return shape;  // a lone symbol: the caller makes the single leaf
    // Build the trie: each node has two children, -1 when not yet made.
    struct TrieNode {
        int32_t child[2] = {-1, -1};
        int32_t symbol = -1;
    };
    std::vector<TrieNode> trie(1);
    trie.reserve(2 * coded);
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (!lengths[s]) continue;
        int32_t at = 0;
        for (uint32_t i = 0; i < codes[s].length; ++i) {
            uint32_t branch = (codes[s].bits >> i) & 1;
            if (trie[at].child[branch] < 0) {
                trie[at].child[branch] = int32_t(trie.size());
                trie.emplace_back();
            }
            at = trie[at].child[branch];
        }
        trie[at].symbol = int32_t(s);
    }
    std::vector<int32_t> stack{0};
    shape.reserve(trie.size());
    while (!stack.empty()) {
        int32_t at = stack.back();
        stack.pop_back();
        if (trie[at].symbol >= 0) {
            shape.push_back(trie[at].symbol);
        } else {
            shape.push_back(kShapeNode);
            // The 1-child is pushed first so that the 0-child is popped, and its whole subtree
            // written, before it.
            stack.push_back(trie[at].child[1]);
            stack.push_back(trie[at].child[0]);
        }
    }
    return shape;
}

}  // namespace quorbenc
