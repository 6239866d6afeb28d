/*
 * Tests the prefix code builder in its three stages: code lengths from symbol weights, code bits
 * from the lengths, and the tree listed from both. Length 0 means a symbol has no bits to write.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "tools/encoder/huffman.h"

using namespace quorbenc;

namespace {

// Kraft sum scaled by 2^limit to stay in integers; a complete code gives exactly 2^limit. Lengths
// 1, 2, 2 at limit 2 give 2 + 1 + 1 = 4.
uint64_t KraftTimes(const std::vector<uint8_t>& lengths, uint32_t limit) {
    uint64_t sum = 0;
    for (uint8_t l : lengths) {
        if (l) sum += uint64_t(1) << (limit - l);
    }
    return sum;
}

TEST(Huffman, LengthsAreLimitedAndFormACompleteCode) {
    // Fibonacci counts give an unlimited depth of n - 1.
    std::vector<uint64_t> weights{1, 1};
    while (weights.size() < 60) weights.push_back(weights[weights.size() - 1] + weights[weights.size() - 2]);
    std::vector<uint8_t> lengths = LimitedCodeLengths(weights, kMaxCodeLength);
    for (uint8_t l : lengths) {
        EXPECT_GE(l, 1);
        EXPECT_LE(l, 32);
    }
    EXPECT_EQ(KraftTimes(lengths, 32), uint64_t(1) << 32);
    // Heavier symbols never get longer codes.
    for (size_t i = 1; i < lengths.size(); ++i) EXPECT_LE(lengths[i], lengths[i - 1]);
}

TEST(Huffman, LoneAndMissingSymbols) {
    std::vector<uint8_t> lone = LimitedCodeLengths({0, 0, 5, 0}, 32);
    EXPECT_EQ(std::accumulate(lone.begin(), lone.end(), 0), 0);  // a single leaf costs no bits
    std::vector<uint8_t> two = LimitedCodeLengths({0, 3, 0, 9}, 32);
    EXPECT_EQ(two, (std::vector<uint8_t>{0, 1, 0, 1}));
}

TEST(Huffman, CanonicalCodesAndPreorderShape) {
    // Lengths 1, 2, 2: codes 0, 10, 11 (root branch first).
    std::vector<uint8_t> lengths{1, 2, 2};
    std::vector<PrefixCode> codes = CanonicalCodes(lengths);
    EXPECT_EQ(codes[0].bits, 0u);
    // The first bit written is the lowest, so code 10 is stored as 0b01.
    EXPECT_EQ(codes[1].bits, 0b01u);  // branch 1, then 0
    EXPECT_EQ(codes[2].bits, 0b11u);
    // Each node precedes its branches, with branch 0 first.
    std::vector<int32_t> shape = PreorderShape(lengths, codes);
    EXPECT_EQ(shape, (std::vector<int32_t>{kShapeNode, 0, kShapeNode, 1, 2}));
}

}  // namespace
