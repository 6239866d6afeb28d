/*
 * Checks the encoder's word trees from three sides: the cache of the last three values, the codes
 * and size of a single tree, and the block that stores four trees in a row. Trees are built from
 * counts, and the last test reads the finished block back with the reference reader and decodes a
 * stream through it. Writer and reader each keep their own cache, so the stream decodes only while
 * both start from the reset state and update after every value.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "encoder/reference_reader.h"
#include "tools/encoder/recent_values.h"
#include "tools/encoder/tree_block.h"
#include "tools/encoder/word_tree.h"

using namespace quorbenc;

namespace {

// The steps form one running sequence: each starts from the cache the step before left behind, so
// their order matters.
TEST(RecentValues, CacheFollowsTheDecoder) {
    struct Step {
        uint16_t value;
        int foundAt;
        std::array<uint16_t, 3> after;
    };
    // From the reset state (0, 0, 0).
    const Step kSteps[] = {
        {0, 0, {0, 0, 0}},     // recent-value leaf 0: unchanged
        {5, kNotRecent, {5, 0, 0}},
        {7, kNotRecent, {7, 5, 0}},
        {5, 1, {5, 7, 5}},     // leaf 1: (R1, R0, R1)
        {5, 0, {5, 7, 5}},
        {9, kNotRecent, {9, 5, 7}},
        {7, 2, {7, 9, 5}},     // leaf 2: (R2, R0, R1)
        {9, 1, {9, 7, 9}},     // equal to R1: still shifted in
    };
    RecentValues recent;
    for (const Step& s : kSteps) {
        // The lookup must come before the update, which puts the value in slot 0 and would make
        // every search answer 0.
        EXPECT_EQ(FindRecent(recent, s.value), s.foundAt) << s.value;
        UpdateRecent(recent, s.value);
        EXPECT_EQ(recent.value[0], s.after[0]);
        EXPECT_EQ(recent.value[1], s.after[1]);
        EXPECT_EQ(recent.value[2], s.after[2]);
    }
}

TEST(WordTree, CodesAreNeverLiteralsAndTreeSizeCountsUnmatchedCodes) {
    WordTreeCounts counts;
    counts.literal[5] = 10;
    counts.literal[6] = 3;
    counts.literal[0] = 1;
    counts.recent = {4, 0, 1};
    WordTreeCode tree = BuildWordTree(counts);
    EXPECT_TRUE(tree.recentLeaf[0]);
    EXPECT_FALSE(tree.recentLeaf[1]);
    EXPECT_TRUE(tree.recentLeaf[2]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(tree.hasLiteral[tree.recentCodes[k]]) << k;
        for (int j = 0; j < k; ++j) EXPECT_NE(tree.recentCodes[j], tree.recentCodes[k]);
    }
    // Leaves 0, 5, 6, recent 0, recent 2: 5 leaves and 4 nodes, code 1 unmatched.
    EXPECT_EQ(tree.leaves, 5u);
    EXPECT_EQ(tree.nodes, 4u);
    // Nine entries of 4 bytes make 36, and 12 more are added because recent value 1 has no leaf.
    // The addition is flat: the empty tree below has three unmatched codes and still measures 4 +
    // 12 = 16.
    EXPECT_EQ(tree.treeSize, 4u * 9 + 12);

    counts.recent = {4, 2, 1};
    EXPECT_EQ(BuildWordTree(counts).treeSize, 4u * 11);  // every code matched: no extra words
}

TEST(WordTree, EmptyTreeIsOneLiteralLeaf) {
    WordTreeCode tree = BuildWordTree(WordTreeCounts{});
    EXPECT_EQ(tree.shape, (std::vector<int32_t>{0}));
    EXPECT_EQ(tree.treeSize, 16u);
}

TEST(TreeBlock, SubTreesAreInheritedWhenTheyCoverTheBytes) {
    std::array<WordTreeCounts, 4> counts;
    for (uint32_t v = 0; v < 40; ++v) {
        // Low bytes run from 0x00 to 0x75 and the high byte stays 0x03, so one pair of sub-trees
        // serves both this tree and the next.
        counts[kMaskTree].literal[0x0300 + v * 3] = 5 + v;
        counts[kColorTree].literal[0x0300 + v * 3] = 9;         // the same bytes
        counts[kFullTree].literal[0xA000 + 0x51 * v] = 1 + v;  // bytes the first trees lack
        counts[kTypeTree].literal[0xA000 + 0x51 * v] = 2;
    }
    VideoTreeSet trees;
    std::string error;
    ASSERT_TRUE(BuildVideoTrees(counts, &trees, &error)) << error;
    EXPECT_EQ(trees.block.lowSubTreeWritten, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(trees.block.highSubTreeWritten, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(trees.block.bytes.size() % 4, 0u);
    // Padding stays below one 32-bit word, so the block never ends in a whole unused word.
    EXPECT_LT(trees.block.bytes.size() * 8 - trees.block.bitsUsed, 32u);
}

TEST(TreeBlock, ValuesFillingEvery16BitValueLeaveNoNodeMarker) {
    std::array<WordTreeCounts, 4> counts;
    // Nodes are told from leaves by a 16-bit value that no leaf uses; with all 65536 taken there
    // is none, and building has to fail.
    for (uint32_t v = 0; v < 65536; ++v) counts[kFullTree].literal[v] = 1 + (v & 7);
    VideoTreeSet trees;
    std::string error;
    EXPECT_FALSE(BuildVideoTrees(counts, &trees, &error));
    EXPECT_NE(error.find("65536"), std::string::npos);

    counts[kFullTree].literal[0x1234] = 0;  // one value left over for the marker
    EXPECT_TRUE(BuildVideoTrees(counts, &trees, &error)) << error;
    for (int i = 0; i < 4; ++i) {
        for (int32_t leaf : trees.trees[i]->shape) EXPECT_NE(leaf, 0x1234);
    }
}

TEST(TreeBlock, LongestCodesAre32BitsAndDecode) {
    // Fibonacci counts would give codes up to 44 bits long.
    std::array<WordTreeCounts, 4> counts;
    uint64_t a = 1, b = 1;
    for (uint32_t i = 0; i < 45; ++i) {
        counts[kFullTree].literal[0x0100 + i] = a;
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    VideoTreeSet trees;
    std::string error;
    ASSERT_TRUE(BuildVideoTrees(counts, &trees, &error)) << error;
    uint32_t longest = 0;
    for (uint32_t i = 0; i < 45; ++i)
        longest = std::max<uint32_t>(longest, trees.trees[kFullTree]->literalCode[0x0100 + i].length);
    EXPECT_EQ(longest, 32u);

    // Every value, twice over, written and read back through the reference reader.
    BitWriter writer;
    RecentValues recent;
    std::vector<uint16_t> sent;
    for (int round = 0; round < 2; ++round) {
        for (uint16_t v = 0x0100; v < 0x0100 + 45; ++v) {
            // The 45 values differ and repeat only after a full round, so none is ever among the
            // last three and each goes out by its literal code, the longest ones included.
            WriteWordValue(writer, *trees.trees[kFullTree], v, FindRecent(recent, v));
            UpdateRecent(recent, v);
            sent.push_back(v);
        }
    }
    std::vector<uint8_t> stream = FinishBits(writer, 4);
    std::array<reference::WordTree, 4> read;
    uint64_t bits = 0;
    ASSERT_TRUE(reference::ReadTreeBlock(trees.block.bytes.data(), trees.block.bytes.size(), &read, &bits, &error))
        << error;
    EXPECT_EQ(bits, trees.block.bitsUsed);
    reference::BitReader reader{stream.data(), stream.size()};
    reference::Recent decoderRecent;
    for (uint16_t v : sent) EXPECT_EQ(reference::DecodeWord(reader, read[kFullTree], decoderRecent), v);
    EXPECT_FALSE(reader.overrun);
}

}  // namespace
