/*
 * Round-trip checks of the bit reader, the byte trees and the block of four word trees. A tree
 * shape is written out as bits, read back into a table or a block, and then leaf codes taken from
 * `Codes` are decoded and compared with the leaves they came from. The recent values live inside
 * the block and change with decoding, so a test that decodes from a block resets them first, then
 * opens a view of one tree and reads. Comparing the bits consumed with the bits written shows that
 * no code was read too long or too short.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bit_writer.h"
#include "decode/byte_tree.h"
#include "decode/word_decode.h"
#include "tree_fixture.h"

namespace {

// A stream of codes of the given tree, for the leaves named by decoded value.
BitReader ReaderOver(const std::vector<uint8_t>& bytes) {
    BitReader reader;
    StartBitReader(reader, bytes.data(), uint32_t(bytes.size()));
    return reader;
}

// Place 0 is the newest: after decoding 5, 6, 7 the places 0, 1, 2 hold 7, 6, 5. This is the
// decoded half of the word, not the output half.
uint32_t RecentDecoded(TreeBlockFixture& f, uint32_t tree, uint32_t k) {
    return DecodedValue(*RecentValueWord(f.trees(), tree, k));
}

TEST(BitReader, TakesLeastSignificantBitFirst) {
    std::vector<uint8_t> bytes = {0xA5, 0x3C, 0x81, 0x7E, 0x12};
    BitReader reader = ReaderOver(bytes);
    EXPECT_EQ(ReadBit(reader), 1u);  // bit 0 of 0xA5
    EXPECT_EQ(ReadBit(reader), 0u);
    EXPECT_EQ(ReadBits(reader, 6), 0xA5u >> 2);
    // Later bytes supply the higher bits, so 0x3C followed by 0x81 reads as 0x813C.
    EXPECT_EQ(ReadBits(reader, 16), 0x813Cu);
    EXPECT_EQ(ReadBits(reader, 4), 0xEu);
    // These 12 bits start at bit 28 and so cross a 32-bit boundary: the 7 left over from 0x7E
    // comes lowest and 0x12 lies above it, giving 0x127.
    EXPECT_EQ(ReadBits(reader, 12), 0x127u);
    EXPECT_EQ(BitsConsumed(reader), 40u);
    EXPECT_FALSE(Overrun(reader));
    EXPECT_EQ(ReadBit(reader), 0u);  // zero bits past the end, nothing read there
    EXPECT_TRUE(Overrun(reader));
}

TEST(ByteTree, ReadsAndDecodesTheExamples) {
    // One leaf 0x41: 10 bits; A/B root: 20 bits.
    struct Case {
        TreeShape shape;
        // Length of the description alone: nine bits for each leaf, one for each inner node and
        // one end bit. Seven leaves have six nodes above them, so 63 + 6 + 1 = 70.
        uint64_t bits;
    } cases[] = {{{0x41}, 10}, {{kNode, 0x11, 0x22}, 20}, {Balanced({1, 2, 3, 4, 5, 6, 7}), 7 * 9 + 6 + 1}};
    for (const Case& c : cases) {
        BitWriter out;
        WriteByteTree(out, c.shape);
        auto codes = Codes(c.shape);
        // The codes follow the description without padding, so a reader that stops one bit early
        // or late in the description decodes wrong values below. A single leaf has an empty code
        // and adds nothing here.
        for (auto& [value, code] : codes) out.PutBits(code);
        std::vector<uint32_t> area(ByteTreeAreaWords);
        BitReader reader = ReaderOver(out.bytes);
        ASSERT_TRUE(ReadByteTree(reader, area.data()));
        EXPECT_EQ(BitsConsumed(reader), c.bits);
        for (auto& [value, code] : codes) EXPECT_EQ(DecodeByte(reader, area.data()), value);
        EXPECT_EQ(BitsConsumed(reader), out.bitCount);
    }
}

TEST(ByteTree, RejectsDamagedDescriptions) {
    std::vector<int32_t> values;
    // 257 leaves, with 0 appearing twice: one more than there are byte values.
    for (int v = 0; v < 257; ++v) values.push_back(v & 0xFF);
    BitWriter tooMany, endBitOne, cut;
    WriteByteTree(tooMany, Balanced(values));
    WriteByteTree(endBitOne, {kNode, 1, 2});
    endBitOne.bytes[2] |= 0x08;  // bit 19, the end bit
    cut.Put(1, 1);
    cut.Put(0, 1);
    std::vector<uint8_t> streams[] = {tooMany.bytes, endBitOne.bytes, cut.bytes};
    for (auto& bytes : streams) {
        std::vector<uint32_t> area(ByteTreeAreaWords);
        BitReader reader = ReaderOver(bytes);
        EXPECT_FALSE(ReadByteTree(reader, area.data()));
        EXPECT_EQ(DecodeByte(reader, area.data()), 0);  // left safe to decode from
    }
}

// A root that is itself a leaf has an empty code, so the same value comes back however often it is
// asked for. The trees hold four different values, which shows that the view belongs to the tree
// it was opened for.
TEST(VideoTrees, SingleLeafTreeDecodesWithoutConsumingBits) {
    WordTreeLayout layouts[4] = {SingleLeaf(0x1234), SingleLeaf(0x0505), SingleLeaf(0x0102), SingleLeaf(0x0007)};
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    ResetRecentValues(f.trees());
    std::vector<uint8_t> stream(8, 0xFF);
    BitReader reader = ReaderOver(stream);
    VideoTree mask = OpenVideoTree(f.trees(), MaskTree);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DecodeWord(reader, mask), 0x1234);
    EXPECT_EQ(BitsConsumed(reader), 0u);
}

// Every leaf of shallow, deep (past the first- and second-level tables) and
// skewed trees decodes to its value and uses exactly its code's bits.
TEST(VideoTrees, DecodesEveryLeafThroughTheFirstLevelTable) {
    TreeShape comb;  // codes 0, 10, 110, ... up to 24 bits
    for (int i = 0; i < 24; ++i) {
        comb.push_back(kNode);
        comb.push_back(0x300 + i);
    }
    // The last right branch ends in a leaf as well, so 24 nodes carry 25 leaves and the two
    // deepest both have 24-bit codes.
    comb.push_back(0x3FF);
    std::vector<int32_t> many;
    for (int i = 0; i < 3000; ++i) many.push_back((i * 7919) & 0xFFFF);
    // The leaves have to be distinct because `codes` is keyed by value: a value on two leaves
    // would have room for only one of its codes.
    std::sort(many.begin(), many.end());
    many.erase(std::unique(many.begin(), many.end()), many.end());
    TreeShape shapes[] = {Balanced({1, 2, 3}), comb, Balanced(many), Lopsided(many)};
    for (const TreeShape& shape : shapes) {
        // Each shape is tried as the first and as the last tree, so it is also decoded from behind
        // three others in the block.
        for (uint32_t tree : {uint32_t(MaskTree), uint32_t(TypeTree)}) {
            WordTreeLayout layouts[4] = {SingleLeaf(0x0101), SingleLeaf(0x0202), SingleLeaf(0x0303), SingleLeaf(0x0404)};
            layouts[tree] = MakeWordTree(shape);
            TreeBlockFixture f = MakeTrees(layouts);
            ASSERT_TRUE(f.built);
            ResetRecentValues(f.trees());
            auto codes = Codes(shape);
            std::vector<int32_t> order;
            std::mt19937 random(42);
            for (auto& [value, code] : codes) order.push_back(value);
            std::shuffle(order.begin(), order.end(), random);
            BitWriter out;
            for (int32_t value : order) out.PutBits(codes[value]);
            BitReader reader = ReaderOver(out.bytes);
            VideoTree view = OpenVideoTree(f.trees(), tree);
            // Stops at the first wrong value, since after one misread code the rest of the stream
            // is out of step.
            for (int32_t value : order) ASSERT_EQ(DecodeWord(reader, view), value);
            EXPECT_EQ(BitsConsumed(reader), out.bitCount);
        }
    }
}

// Leaves: literals 5, 6, 7 and the three recent-value leaves.
struct RecentTrees : ::testing::Test {
    TreeBlockFixture f;
    std::map<int32_t, std::string> codes;
    void SetUp() override {
        TreeShape shape = Balanced({5, 6, 7, 0x100, 0x101, 0x102});
        WordTreeLayout layouts[4] = {SingleLeaf(1), MakeWordTree(shape, 0x100, 0x101, 0x102), SingleLeaf(2), SingleLeaf(3)};
        f = MakeTrees(layouts);
        ASSERT_TRUE(f.built);
        ResetRecentValues(f.trees());
        codes = Codes(shape);
    }
    // Writes the leaves' codes back to back and decodes one word for each. The recent values are
    // not reset here, so a call goes on from where the one before left them. `at` throws for a
    // leaf that the tree lacks.
    std::vector<uint16_t> Decode(const std::vector<int32_t>& leaves) {
        BitWriter out;
        for (int32_t leaf : leaves) out.PutBits(codes.at(leaf));
        stream = out.bytes;
        BitReader reader = ReaderOver(stream);
        VideoTree view = OpenVideoTree(f.trees(), ColorTree);
        std::vector<uint16_t> values;
        for (size_t i = 0; i < leaves.size(); ++i) values.push_back(DecodeWord(reader, view));
        return values;
    }
    std::vector<uint32_t> Cache() {
        return {RecentDecoded(f, ColorTree, 0), RecentDecoded(f, ColorTree, 1), RecentDecoded(f, ColorTree, 2)};
    }
    std::vector<uint8_t> stream;
};

TEST_F(RecentTrees, RecentLeavesYieldZeroAtTheStartOfAFrame) {
    EXPECT_EQ(Decode({0x101, 0x102, 0x100}), (std::vector<uint16_t>{0, 0, 0}));
}

// One rule explains all the rows: a value equal to R0 moves nothing, and another value enters at
// R0 while R0 and R1 move down and R2 drops out. With (7, 6, 5) in the cache, leaf 1 yields 6 and
// leaves (6, 7, 6): the 6 is not taken out of its old place, and the 5 is lost.
TEST_F(RecentTrees, CacheMovesAsValuesAreDecoded) {
    struct Case {
        std::vector<int32_t> leaves;
        std::vector<uint16_t> values;
        std::vector<uint32_t> cache;
    } cases[] = {
        {{5, 6, 7}, {5, 6, 7}, {7, 6, 5}},
        {{5, 6, 7, 0x101}, {5, 6, 7, 6}, {6, 7, 6}},     // leaf 1: (R1, R0, R1)
        {{5, 6, 7, 0x102}, {5, 6, 7, 5}, {5, 7, 6}},     // leaf 2: (R2, R0, R1)
        {{5, 6, 7, 0x100}, {5, 6, 7, 7}, {7, 6, 5}},     // leaf 0: unchanged
        {{5, 6, 5}, {5, 6, 5}, {5, 6, 5}},               // literal equal to R1 is shifted in
        {{5, 5, 5}, {5, 5, 5}, {5, 0, 0}},               // equal to R0: nothing moves
    };
    for (const Case& c : cases) {
        ResetRecentValues(f.trees());
        EXPECT_EQ(Decode(c.leaves), c.values);
        EXPECT_EQ(Cache(), c.cache);
    }
}

TEST(VideoTrees, UnmatchedRecentValuesTakePartInTheShifts) {
    // Codes (0, 2, 4): only 0 matches a leaf; (0x14, 0x1F, 0x22) of which
    // 0x1F and 0x22 match.
    TreeShape mask = Balanced({0, 9, 10});
    TreeShape type = Balanced({0x1F, 0x22, 0x30, 0x31});
    WordTreeLayout layouts[4] = {MakeWordTree(mask, 0, 2, 4), SingleLeaf(0x0505), SingleLeaf(0x0606),
                             MakeWordTree(type, 0x14, 0x1F, 0x22)};
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    ResetRecentValues(f.trees());
    auto maskCodes = Codes(mask);
    auto typeCodes = Codes(type);
    // Codes of both trees share one stream, mask codes first, and one reader passes from tree to
    // tree. Each tree keeps recent values of its own, so the 9 and 10 do not show up among those
    // of the type tree.
    BitWriter out;
    for (int32_t v : {9, 10, 0}) out.PutBits(maskCodes[v]);
    for (int32_t v : {0x30, 0x31, 0x1F, 0x22}) out.PutBits(typeCodes[v]);
    BitReader reader = ReaderOver(out.bytes);
    VideoTree maskTree = OpenVideoTree(f.trees(), MaskTree);
    VideoTree typeTree = OpenVideoTree(f.trees(), TypeTree);
    EXPECT_EQ(DecodeWord(reader, maskTree), 9);
    EXPECT_EQ(DecodeWord(reader, maskTree), 10);
    EXPECT_EQ(DecodeWord(reader, maskTree), 10);  // recent leaf 0
    EXPECT_EQ(RecentDecoded(f, MaskTree, 1), 9u);  // an unmatched place
    EXPECT_EQ(DecodeWord(reader, typeTree), 0x30);
    EXPECT_EQ(DecodeWord(reader, typeTree), 0x31);
    EXPECT_EQ(DecodeWord(reader, typeTree), 0x30);  // recent leaf 1
    // Before this read the places are (0x30, 0x31, 0x30), because leaf 1 has just brought 0x30 to
    // the front. Leaf 2 yields the 0x30 at the end, which equals R0, so the places stay as they
    // are.
    EXPECT_EQ(DecodeWord(reader, typeTree), 0x30);  // recent leaf 2, equal to R0
    EXPECT_EQ(RecentDecoded(f, TypeTree, 0), 0x30u);
    EXPECT_EQ(RecentDecoded(f, TypeTree, 1), 0x31u);
    EXPECT_EQ(RecentDecoded(f, TypeTree, 2), 0x30u);
}

TEST(VideoTrees, NodeMarkerIsTheLowestUnusedValue) {
    struct Case {
        std::vector<int32_t> leaves;
        // The leaf value that stands for recent place 0. No leaf here is 0xFFF0, so the first two
        // rows have no such leaf.
        uint16_t recentCode;
        uint16_t marker;
    } cases[] = {
        {{1, 2, 4}, 0xFFF0, 0},      // nothing decodes to 0
        {{0, 1, 2, 4}, 0xFFF0, 3},
        {{1, 2, 0x500}, 0x500, 3},   // 0x500 is a recent-value leaf: counts as 0
    };
    for (const Case& c : cases) {
        // The other trees use only 1, 2 and 4, which leaves the expected markers free: in the
        // third row 0, 1 and 2 are taken, so 3 is the lowest left.
        WordTreeLayout layouts[4] = {MakeWordTree(Balanced(c.leaves), c.recentCode), SingleLeaf(1), SingleLeaf(2),
                                 SingleLeaf(4)};
        TreeBlockFixture f = MakeTrees(layouts);
        ASSERT_TRUE(f.built);
        EXPECT_EQ(NodeMarkerOf(f.trees()), c.marker);
    }
}

TEST(VideoTrees, LaterTreesReuseTheSubTreesLastRead) {
    WordTreeLayout layouts[4] = {MakeWordTree(Balanced({0x0102, 0x0304, 0x0506})), MakeWordTree(Balanced({0x0304, 0x0102})),
                             MakeWordTree(Balanced({0x0506})), SingleLeaf(0x0707)};
    // The second tree brings no sub-trees and the third only a high one. Their bytes must
    // therefore occur in the first tree's sub-trees: 0x0304 finds its 0x04 and 0x03 there.
    layouts[1].writeLow = layouts[1].writeHigh = false;
    layouts[2].writeLow = false;
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    std::vector<uint16_t> values;
    ForEachLeafWord(f.trees(), ColorTree, [&](uint32_t& word) {
        // Both leaves of the shape are nonzero, so skipping words that decode to 0 loses neither.
        if (DecodedValue(word) != 0) values.push_back(DecodedValue(word));
    });
    EXPECT_EQ(values, (std::vector<uint16_t>{0x0304, 0x0102}));
}

TEST(VideoTrees, OutputValuesCanBeRewrittenWhileDecodedValuesStay) {
    TreeShape shape = Balanced({0x0102, 0x0304, 0x7777});
    WordTreeLayout layouts[4] = {SingleLeaf(1), MakeWordTree(shape, 0x7777), SingleLeaf(2), SingleLeaf(3)};
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    ForEachLeafWord(f.trees(), ColorTree, [](uint32_t& word) {
        // The complement keeps the two halves apart: 0x0102 now comes out as 0xFEFD but still
        // counts as 0x0102 among the recent values.
        word = WithOutputValue(word, uint16_t(DecodedValue(word) ^ 0xFFFF));
    });
    *ResetLeafWord(f.trees(), ColorTree) = WithOutputValue(0, 0xABCD);
    // Has to follow the rewrite, so that the recent places start out with the reset leaf's new
    // output value.
    ResetRecentValues(f.trees());
    auto codes = Codes(shape);
    BitWriter out;
    for (int32_t v : {0x7777, 0x0102, 0x0304, 0x7777}) out.PutBits(codes[v]);
    BitReader reader = ReaderOver(out.bytes);
    VideoTree view = OpenVideoTree(f.trees(), ColorTree);
    EXPECT_EQ(DecodeWord(reader, view), 0xABCD);  // the reset leaf
    EXPECT_EQ(DecodeWord(reader, view), 0x0102 ^ 0xFFFF);
    EXPECT_EQ(DecodeWord(reader, view), 0x0304 ^ 0xFFFF);
    EXPECT_EQ(DecodeWord(reader, view), 0x0304 ^ 0xFFFF);  // recent value 0
    // Two literals have entered since the reset, so the places are 0x0304, 0x0102 and, last, the
    // reset word with its output 0xABCD.
    EXPECT_EQ(DecodedValue(*RecentValueWord(f.trees(), ColorTree, 1)), 0x0102);
    EXPECT_EQ(OutputValue(*RecentValueWord(f.trees(), ColorTree, 2)), 0xABCD);
}

TEST(VideoTrees, AbsentTreeDecodesToZeroInsideTheBlock) {
    WordTreeLayout layouts[4] = {SingleLeaf(5), SingleLeaf(6), SingleLeaf(7), SingleLeaf(8)};
    // `MakeTrees` gives an absent tree the size 0. The layout still names leaf 6, so the zeros
    // below show that it was not written.
    layouts[1].present = false;
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    ResetRecentValues(f.trees());
    std::vector<uint8_t> stream(4, 0xFF);
    BitReader reader = ReaderOver(stream);
    VideoTree view = OpenVideoTree(f.trees(), ColorTree);
    EXPECT_EQ(DecodeWord(reader, view), 0);
    EXPECT_EQ(DecodeWord(reader, view), 0);
    EXPECT_EQ(BitsConsumed(reader), 0u);
}

TEST(VideoTrees, UnusedBytesAfterTheTreesAreIgnored) {
    WordTreeLayout layouts[4] = {SingleLeaf(5), SingleLeaf(6), SingleLeaf(7), MakeWordTree(Balanced({1, 2, 3}))};
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    std::vector<uint32_t> reference = f.block;
    f.treeBlock.resize(f.treeBlock.size() + 1000, 0);
    for (size_t i = f.treeBlock.size() - 990; i < f.treeBlock.size(); ++i) f.treeBlock[i] = uint8_t(i);
    ASSERT_TRUE(f.Build());
    // `Build` fills the block with the same pattern each time, so words that the trees leave
    // unwritten compare equal too.
    EXPECT_EQ(f.block, reference);
}

// Each damaged block makes the build fail, never reading or writing outside
// the buffers (checked by the sanitizer build).
TEST(VideoTrees, DamagedTreeBlocksAreRejected) {
    auto good = [] {
        WordTreeLayout layouts[4] = {MakeWordTree(Balanced({1, 2, 3, 4})), SingleLeaf(6), SingleLeaf(7),
                                 MakeWordTree(Balanced({8, 9}))};
        return MakeTrees(layouts);
    };
    ASSERT_TRUE(good().built);

    // The first tree has four leaves and three nodes, 7 words, so its proper size is 7 * 4 + 12 =
    // 40 bytes. 16 bytes cannot hold the words. 36 bytes can, but fall one word short of the room
    // for three recent values.
    struct Case {
        const char* name;
        void (*damage)(TreeBlockFixture&);
    } cases[] = {
        {"tree larger than its size", [](TreeBlockFixture& f) { f.treeSize[0] = 4 * 4; }},
        {"no room for unmatched recent values", [](TreeBlockFixture& f) { f.treeSize[0] = 7 * 4 + 8; }},
        {"size not a multiple of 4", [](TreeBlockFixture& f) { f.treeSize[2] += 2; }},
        {"bits run out", [](TreeBlockFixture& f) { f.treeBlock.resize(f.treeBlock.size() / 2); }},
        {"empty block", [](TreeBlockFixture& f) { f.treeBlock.clear(); }},
        {"first tree without sub-trees", [](TreeBlockFixture& f) { f.treeBlock[0] &= ~0x02; }},
        {"sizes beyond what the tables address", [](TreeBlockFixture& f) { f.treeSize[3] = 1u << 24; }},
    };
    for (const Case& c : cases) {
        TreeBlockFixture f = good();
        c.damage(f);
        if (f.treeSize[3] == (1u << 24)) {
            // Too big to allocate in a test: the check comes before any write.
            uint8_t work[8192] = {};
            EXPECT_FALSE(QuorbBuildTrees(work, 0, nullptr, f.treeSize)) << c.name;
            continue;
        }
        // `Build` allocates from the damaged sizes, so an access beyond them leaves the real
        // buffer and the sanitizer sees it.
        EXPECT_FALSE(f.Build()) << c.name;
    }

    // An end bit of 1 after the last tree's structure.
    WordTreeLayout layouts[4] = {SingleLeaf(1), SingleLeaf(2), SingleLeaf(3), SingleLeaf(4)};
    TreeBlockFixture f = MakeTrees(layouts);
    ASSERT_TRUE(f.built);
    BitWriter out;
    TreeShape low, high;
    // Writes the same four trees again, because the position of the last end bit is needed and the
    // fixture does not keep it.
    for (int i = 0; i < 4; ++i) {
        WriteWordTree(out, layouts[i], low, high);
        low = layouts[i].low;
        high = layouts[i].high;
    }
    // Taken before `Pad`, which adds bits behind the end bit.
    uint64_t endBit = out.bitCount - 1;
    out.Pad(4);
    out.bytes[endBit / 8] |= uint8_t(1u << (endBit % 8));
    f.treeBlock = out.bytes;
    EXPECT_FALSE(f.Build());
}

}  // namespace
