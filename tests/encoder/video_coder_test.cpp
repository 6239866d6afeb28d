#include <gtest/gtest.h>

#include "tools/encoder/video_coder.h"

using namespace quorbenc;

namespace {

std::vector<uint16_t> ValuesOf(const std::vector<VideoValue>& values, VideoTreeIndex tree) {
    std::vector<uint16_t> out;
    for (const VideoValue& v : values) {
        if (v.tree == tree) out.push_back(v.value);
    }
    return out;
}

TEST(VideoCoder, RunLengthsFromTheTable) {
    struct Split {
        uint32_t length;
        std::vector<uint8_t> indices;
    };
    const Split kSplits[] = {
        {1, {0}}, {59, {58}}, {60, {58, 0}}, {127, {58, 58, 8}}, {128, {59}}, {130, {59, 1}},
        {2048, {63}}, {5000, {63, 63, 61, 60, 59, 7}},
    };
    for (const Split& s : kSplits) {
        EXPECT_EQ(SplitRun(s.length), s.indices) << s.length;
        uint32_t sum = 0;
        for (uint8_t i : s.indices) sum += RunLength(i);
        EXPECT_EQ(sum, s.length);
    }
}

TEST(VideoCoder, FullBlockPairsFillTheRightHalfFirst) {
    std::vector<uint8_t> pixels(16);
    for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(i);
    std::vector<VideoValue> values;
    FrameValues(pixels.data(), nullptr, 4, 4, &values);
    EXPECT_EQ(ValuesOf(values, kTypeTree), (std::vector<uint16_t>{TypeWord(kFullBlock, 0, 0)}));
    EXPECT_EQ(ValuesOf(values, kFullTree), (std::vector<uint16_t>{0x0302, 0x0100, 0x0706, 0x0504, 0x0B0A, 0x0908,
                                                                  0x0F0E, 0x0D0C}));
}

TEST(VideoCoder, TwoColourMaskBitsAndColourOrder) {
    // Colour 9 at (column 1, row 0) and (column 3, row 3), 7 elsewhere.
    std::vector<uint8_t> pixels(16, 9);
    for (int i = 0; i < 16; ++i) pixels[i] = (i == 1 || i == 15) ? 7 : 9;
    std::vector<VideoValue> values;
    FrameValues(pixels.data(), nullptr, 4, 4, &values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].value, TypeWord(kTwoColorBlock, 0, 0));
    EXPECT_EQ(values[1].tree, kColorTree);  // colour pair before the mask
    EXPECT_EQ(values[1].value, 0x0907);     // smaller index in the low byte
    EXPECT_EQ(values[2].tree, kMaskTree);
    EXPECT_EQ(values[2].value, uint16_t(~0x8002));  // bits set where the high byte's colour is
}

TEST(VideoCoder, RunsCrossBlockRowsAndSolidColourIsInTheTypeWord) {
    std::vector<uint8_t> pixels(8 * 12, 0x42);
    pixels[8 * 11 + 7] = 1;  // last block becomes two-colour
    std::vector<VideoValue> values;
    FrameValues(pixels.data(), nullptr, 8, 12, &values);
    EXPECT_EQ(ValuesOf(values, kTypeTree),
              (std::vector<uint16_t>{TypeWord(kSolidBlock, 4, 0x42), TypeWord(kTwoColorBlock, 0, 0)}));
    EXPECT_EQ(TypeWord(kSolidBlock, 4, 0x42), 0x4213);
}

TEST(VideoCoder, UnchangedFrameIsLongSkipRunsCoveringEveryBlock) {
    std::vector<uint8_t> pixels(320 * 240);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    std::vector<VideoValue> values;
    FrameValues(pixels.data(), pixels.data(), 320, 240, &values);
    // 4800 blocks: 2048 + 2048 + 512 + 128 + 59 + 5.
    std::vector<uint16_t> expected;
    for (uint8_t index : {63, 63, 61, 59, 58, 4}) expected.push_back(TypeWord(kSkipBlock, index, 0));
    EXPECT_EQ(ValuesOf(values, kTypeTree), expected);
    EXPECT_EQ(values.size(), expected.size());
    EXPECT_EQ(values[1].recent, 0);  // the repeated 2048 run is the recent value R0
}

TEST(VideoCoder, PartialBlocksAreNotCoded) {
    // 7 x 6: one block; pixels outside it never matter.
    std::vector<uint8_t> a(7 * 6, 3), b = a;
    for (uint32_t y = 0; y < 6; ++y) b[y * 7 + 5] = 9;
    for (uint32_t x = 0; x < 7; ++x) b[5 * 7 + x] = 9;
    std::vector<VideoValue> values;
    FrameValues(b.data(), a.data(), 7, 6, &values);
    EXPECT_EQ(ValuesOf(values, kTypeTree), (std::vector<uint16_t>{TypeWord(kSkipBlock, 0, 0)}));
}

TEST(VideoCoder, HandBuiltChunkUsesTheRecentValueLeaf) {
    // Two blocks: solid 5, then a two-colour block. Type words 0x0503 (a
    // literal) and 0x0000, which the cache holds as R1 after the first.
    std::vector<uint8_t> pixels(8 * 4, 5);
    for (int r = 0; r < 4; ++r) pixels[r * 8 + 4] = 7;
    std::vector<VideoValue> values;
    FrameValues(pixels.data(), nullptr, 8, 4, &values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].value, 0x0503);
    EXPECT_EQ(values[0].recent, kNotRecent);
    EXPECT_EQ(values[1].value, 0x0000);
    EXPECT_EQ(values[1].recent, 1);

    std::array<WordTreeCounts, 4> counts;
    CountFrameValues(values, counts);
    VideoTreeSet trees;
    std::string error;
    ASSERT_TRUE(BuildVideoTrees(counts, &trees, &error)) << error;
    // TypeTree: the literal takes code 0, recent-value leaf 1 code 1; the
    // colour and mask trees are single leaves and cost nothing.
    EXPECT_EQ(WriteVideoChunk(values, trees), (std::vector<uint8_t>{0x02, 0, 0, 0}));
    // TypeTree: 1 node, 2 leaves, codes 0 and 2 unmatched; the others one leaf.
    EXPECT_EQ(trees.block.treeSize, (std::array<uint32_t, 4>{16, 16, 16, 24}));
}

}  // namespace

#include "tools/encoder/synthetic.h"

namespace {

TEST(VideoCoder, SpritesUseEveryBlockType) {
    std::vector<EncoderFrame> frames = MakeSyntheticFrames(SyntheticPicture::Sprites, {320, 240, 3, 1});
    std::array<uint32_t, 4> seen{};
    for (size_t f = 1; f < frames.size(); ++f) {
        for (const BlockChoice& b : ChooseBlocks(frames[f].pixels.data(), frames[f - 1].pixels.data(), 320, 240))
            seen[b.type]++;
    }
    for (int type = 0; type < 4; ++type) EXPECT_GT(seen[type], 0u) << type;
}

}  // namespace
