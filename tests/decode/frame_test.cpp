/*
 * Writes lists of block runs as video chunks, decodes them, and compares the pixels, the bits used
 * and the change map with a plain model or with values worked out by hand. Random runs cover the
 * output forms, while small fixed frames pin down single rules such as pixel order, run cutting
 * and chunks that end early. Each handle gets a destination before decoding and has it set back to
 * null before its buffer goes away. Buffers start with a known pattern, so a write outside the
 * expected pixels shows up.
 */
#include <gtest/gtest.h>

#include <random>

#include "decode/decoder_state.h"
#include "frame_fixture.h"

namespace {

// Draws runs until they cover totalBlocks. With overshoot the last run may reach past the frame,
// otherwise it is shortened to fit. Values are made just for blocks inside the frame, because
// Chunk writes each value it is given and the decoder stops reading at the last block; extra ones
// would break the comparison of bits used.
std::vector<BlockRun> RandomRuns(std::mt19937& random, uint32_t totalBlocks, bool overshoot,
                                 uint32_t fullValues = 300) {
    std::vector<BlockRun> runs;
    uint32_t covered = 0;
    while (covered < totalBlocks) {
        BlockRun run;
        run.type = random() % 4;
        // One run in eight takes one of the long lengths at indices 59 to 63, the others have 1 to
        // 20 blocks.
        run.lengthIndex = random() % 8 == 0 ? 59 + random() % 5 : random() % 20;
        uint32_t n = RunLengthTable[run.lengthIndex];
        if (!overshoot && covered + n > totalBlocks) {
            // Counts on index i meaning i + 1 blocks up to index 58. With 30 blocks left the index
            // becomes 29 and the run ends the frame; with 100 left it becomes 58, a run of 59, and
            // the loop goes on with the other 41.
            run.lengthIndex = std::min<uint32_t>(totalBlocks - covered, 59) - 1;
            n = RunLengthTable[run.lengthIndex];
        }
        run.solidColor = run.type == SolidBlock ? uint8_t(random() % 12) : 0;
        uint32_t blocks = std::min(n, totalBlocks - covered);
        for (uint32_t b = 0; b < blocks; ++b) {
            if (run.type == TwoColorBlock) {
                run.values.push_back(uint16_t(random() % 40 | (random() % 40) << 8));
                run.values.push_back(uint16_t(random()));
            } else if (run.type == FullBlock) {
                // 211 is odd, so different draws stay different after the cut to 16 bits, even
                // with 3000 values, where the product no longer fits. The tree therefore really
                // can get that many leaves.
                for (int v = 0; v < 8; ++v) run.values.push_back(uint16_t(random() % fullValues * 211));
            }
        }
        covered += n;
        runs.push_back(run);
    }
    return runs;
}

// The cases fill in position and flags of g; the test computes pitch and bufferHeight from them.
struct GeometryCase {
    const char* name;
    uint32_t width, height;  // stored lines
    BufferGeometry g;
};

class FrameGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Random run lists, decoded with both bit readers into every output form,
// match the model pixel for pixel and leave everything else untouched.
TEST_P(FrameGeometry, DecodesRandomRunsLikeTheModel) {
    GeometryCase c = GetParam();
    BufferGeometry g = c.g;
    const int pixelBytes = g.sixteen ? 2 : 1;
    const uint32_t lines = (g.doubled || g.interlaced) ? 2 * c.height : c.height;
    // Leaves 6 spare bytes on each row and one spare row, so writes beside the picture are caught.
    // A 66 by 50 frame at (3, 2) in 8 bits gets a pitch of 75 and 53 rows. x counts pixels, not
    // bytes, hence the multiplication.
    g.pitch = (c.width + g.x) * pixelBytes + 6;
    g.bufferHeight = lines + g.y + 1;
    uint32_t openFlags = g.doubled ? QUORB_OPEN_SCALING_DOUBLE : g.interlaced ? QUORB_OPEN_SCALING_INTERLACE : 0;
    uint32_t format = (g.sixteen ? QUORB_DEST_RGB16 : 0) | (g.bottomUp ? QUORB_DEST_BOTTOM_UP : 0);

    std::mt19937 random(1234);
    // The decoder takes its 16-bit pixels from this shared table, and the expected buffer is built
    // from the same one, so it must not change between the two.
    for (uint32_t i = 0; i < 256; ++i) DecoderColor16Table[i] = uint16_t(random());
    // The last rounds: lopsided trees with many values, codes past both
    // table levels.
    auto lopsided = [](const std::vector<int32_t>& values, const std::map<int32_t, uint64_t>&) {
        return Lopsided(values);
    };
    for (int round = 0; round < 6; ++round) {
        uint32_t total = (c.width / 4) * (c.height / 4);
        const bool longCodes = round >= 4;
        // Odd rounds overshoot, so round 5 combines an overlong last run with long codes.
        std::vector<BlockRun> runs = RandomRuns(random, total, round % 2 == 1, longCodes ? 3000 : 300);
        // The plus turns the lambda into a function pointer; without it the two branches of the
        // conditional have no common type.
        FrameCodec codec(runs, {}, longCodes ? +lopsided : nullptr);
        ASSERT_TRUE(codec.trees.built);
        uint64_t written = 0;
        std::vector<uint8_t> chunk = codec.Chunk(runs, &written);
        ModelFrame model(c.width, c.height);
        model.Paint(runs);

        std::vector<uint8_t> before(size_t(g.pitch) * g.bufferHeight);
        for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 7 + 3);
        std::vector<uint8_t> expected = ExpectedBuffer(model, g, before, DecoderColor16Table);

        for (FrameBitReader variant : {FrameBitReader::Plain, FrameBitReader::Wide}) {
            // Each reader gets its own handle and an untouched copy of the buffer, so the second
            // cannot pass on pixels the first one wrote.
            Quorb handle = MakeHandle(c.width, c.height, openFlags);
            std::vector<uint8_t> buffer = before;
            QuorbSetDestination(&handle, g.x, g.y, g.pitch, g.bufferHeight, buffer.data(), format);
            ASSERT_NE(handle.Destination, nullptr);
            uint64_t used = DecodeVideoFrameWith(variant, chunk.data(), uint32_t(chunk.size()),
                                                 codec.trees.trees(), handle.Destination);
            // written was taken before the chunk was padded, so the decoder has to stop at the
            // very last code and not merely inside the last word.
            EXPECT_EQ(used, written) << c.name << " round " << round;
            EXPECT_TRUE(buffer == expected) << c.name << " round " << round;
            QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
        }
    }
}

// Sizes that are not multiples of four check that the leftover edge is not drawn: 66 by 50 decodes
// 16 by 12 blocks and leaves 2 columns and 2 lines alone. Tests are named by index because the
// descriptive names hold characters that test names may not.
INSTANTIATE_TEST_SUITE_P(
    OutputForms, FrameGeometry,
    ::testing::Values(GeometryCase{"8-bit", 64, 48, {}},
                      GeometryCase{"8-bit, odd size, placed", 66, 50, {3, 2}},
                      GeometryCase{"16-bit bottom-up placed", 64, 48, {5, 7, 0, 0, true, true}},
                      GeometryCase{"8-bit doubled", 60, 40, {0, 0, 0, 0, false, false, true}},
                      GeometryCase{"16-bit doubled bottom-up", 62, 41, {2, 3, 0, 0, true, true, true}},
                      GeometryCase{"8-bit interlaced bottom-up", 60, 40, {1, 1, 0, 0, false, true, false, true}},
                      GeometryCase{"16-bit interlaced", 44, 36, {0, 0, 0, 0, true, false, false, true}},
                      GeometryCase{"one block column", 7, 23, {}}),
    [](const auto& info) { return std::to_string(info.index); });

// A frame in 8 bits without margins, ready to decode. The destination refers to the buffer member,
// so the object has to stay in place while it is in use.
struct SmallFrame {
    std::vector<uint8_t> buffer;
    Quorb handle;
    FrameCodec codec;
    std::vector<uint8_t> chunk;

    SmallFrame(uint32_t w, uint32_t h, const std::vector<BlockRun>& runs, const std::set<int32_t> (&extra)[4] = {})
        : buffer(size_t(w) * h, 0xEE), handle(MakeHandle(w, h)), codec(runs, extra) {
        chunk = codec.Chunk(runs);
        QuorbSetDestination(&handle, 0, 0, int32_t(w), int32_t(h), buffer.data(), 0);
        // Fills the map and one byte more with a value the decoder does not write there, which
        // lets Map show both that old contents are replaced and where writing stops.
        std::memset(handle.Destination->changeMap, 0xEE, ChangeMapBytes(handle.Destination) + 1);
    }
    ~SmallFrame() { QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0); }
    void Decode() { DecodeVideoFrame(chunk.data(), uint32_t(chunk.size()), codec.trees.trees(), handle.Destination); }
    std::vector<uint8_t> Map() {
        const uint8_t* map = handle.Destination->changeMap;
        return std::vector<uint8_t>(map, map + ChangeMapBytes(handle.Destination) + 1);
    }
};

// Mask bit 4 * row + column picks the high colour byte, so 0x8001 puts 0x22 in the first and last
// pixel. In a full block the first word of a row is its right half: 0x0201 gives columns 2 and 3
// the values 1 and 2, and 0x0403 gives columns 0 and 1 the values 3 and 4.
TEST(FrameDecode, PixelRulesOfEachBlockType) {
    // Two-colour (colours 0x11 / 0x22, mask bit 0 and bit 15), full, solid.
    std::vector<BlockRun> runs = {{TwoColorBlock, 0, 0, {0x2211, 0x8001}},
                             {FullBlock, 0, 0, {0x0201, 0x0403, 0, 0, 0, 0, 0, 0}},
                             {SolidBlock, 0, 0x77, {}}};
    SmallFrame f(12, 4, runs);
    f.Decode();
    const uint8_t* row0 = f.buffer.data();
    const uint8_t* row3 = f.buffer.data() + 3 * 12;
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 12),
              (std::vector<uint8_t>{0x22, 0x11, 0x11, 0x11, 0x03, 0x04, 0x01, 0x02, 0x77, 0x77, 0x77, 0x77}));
    EXPECT_EQ(std::vector<uint8_t>(row3, row3 + 4), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x22}));
}

TEST(FrameDecode, SkipOnlyFrameLeavesTheBufferAndClearsTheMap) {
    std::vector<BlockRun> runs = {{SkipBlock, 59, 0, {}}};  // 128 blocks over a 64-block frame
    SmallFrame f(32, 32, runs);
    std::vector<uint8_t> before = f.buffer;
    f.Decode();
    EXPECT_EQ(f.buffer, before);
    EXPECT_EQ(f.Map(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0xEE}));
}

// A map byte stands for 16 blocks in decoding order and becomes 1 when one of them is drawn; a
// last, shorter group has its own byte. In the third case block 20 falls in group 1 and blocks 61
// to 63 in group 3, which gives 0, 1, 0, 1 and the terminator.
TEST(FrameDecode, ChangeMapOfRuns) {
    struct Case {
        uint32_t width, height;
        std::vector<BlockRun> runs;
        std::vector<uint8_t> map;  // the terminator, then one untouched byte
    } cases[] = {
        // 17 non-skip blocks from block 0: bytes 0 and 1, D = 32.
        {68, 4, {{SolidBlock, 16, 1, {}}}, {1, 1, 0, 0xEE}},
        {32, 32, {{SolidBlock, 16, 1, {}}, {SkipBlock, 46, 0, {}}}, {1, 1, 0, 0, 0, 0xEE}},
        // Skip 20, solid 1, skip 40, solid 3: groups 0 and 3 changed, 1 and 2 keep
        // the solid block 20 in group 1.
        {32, 32, {{SkipBlock, 19, 0, {}}, {SolidBlock, 0, 1, {}}, {SkipBlock, 39, 0, {}}, {SolidBlock, 2, 1, {}}},
         {0, 1, 0, 1, 0, 0xEE}},
    };
    for (const Case& c : cases) {
        SmallFrame f(c.width, c.height, c.runs);
        f.Decode();
        EXPECT_EQ(f.Map(), c.map);
    }
}

TEST(FrameDecode, RunCrossesBlockRowsAndIsCutAtTheFrameEnd) {
    // 3 blocks per row, 2 rows; a solid run of 2048 fills all and stops.
    std::vector<BlockRun> runs = {{SkipBlock, 1, 0, {}}, {SolidBlock, 63, 9, {}}};
    SmallFrame f(13, 9, runs);
    f.Decode();
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 13; ++x) {
            bool written = x < 12 && y < 8 && !(y < 4 && x < 8);
            EXPECT_EQ(f.buffer[y * 13 + x], written ? 9 : 0xEE) << x << "," << y;
        }
    EXPECT_EQ(f.Map(), (std::vector<uint8_t>{1, 0, 0xEE}));
}

TEST(FrameDecode, FirstTypeWordFromARecentLeafIsATwoColourRunOfOne) {
    // Type leaves: a recent-value leaf (code 0x7000) and a solid block of
    // colour 5; colour and mask trees of one leaf each (no bits).
    TreeShape type = Balanced({0x0503, 0x7000});
    // The layouts stand in tree order: mask, colour, full, type. Mask 0x0001 gives just the first
    // pixel the high colour, 2, and the rest the low one, 1.
    WordTreeLayout layouts[4] = {SingleLeaf(0x0001), SingleLeaf(0x0201), SingleLeaf(0x0303),
                             MakeWordTree(type, 0x7000)};
    TreeBlockFixture trees = MakeTrees(layouts);
    ASSERT_TRUE(trees.built);
    auto codes = Codes(type);
    BitWriter out;
    // At the start of a frame the recent type value is 0, which reads as type two-colour with
    // length index 0. 0x7000 itself must never come out as a type word.
    out.PutBits(codes[0x7000]);
    out.PutBits(codes[0x0503]);
    out.Pad(4);
    std::vector<uint8_t> buffer(8 * 4, 0xEE);
    Quorb handle = MakeHandle(8, 4);
    QuorbSetDestination(&handle, 0, 0, 8, 4, buffer.data(), 0);
    DecodeVideoFrame(out.bytes.data(), uint32_t(out.bytes.size()), trees.trees(), handle.Destination);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 8),
              (std::vector<uint8_t>{0x02, 0x01, 0x01, 0x01, 5, 5, 5, 5}));
    EXPECT_EQ(buffer[8], 0x01);
    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
}

// A chunk whose bits end before its blocks: decoding stops inside the chunk
// (sanitizer builds catch any read past it) and the rest counts as skipped.
TEST(FrameDecode, ChunkThatRunsOutStopsAndSkipsTheRest) {
    std::mt19937 random(7);
    std::vector<BlockRun> runs = RandomRuns(random, 16 * 16, false);
    for (FrameBitReader variant : {FrameBitReader::Plain, FrameBitReader::Wide}) {
        // Apart from 0, no length is a multiple of four, so the chunk ends in the middle of a
        // 32-bit word.
        for (uint32_t keep : {0u, 1u, 3u, 17u}) {
            SmallFrame f(64, 64, runs);
            // The copy is sized to the kept bytes, otherwise a read past the cut would land in the
            // rest of the full chunk and go unnoticed.
            std::vector<uint8_t> cut(f.chunk.begin(), f.chunk.begin() + std::min<size_t>(keep, f.chunk.size()));
            std::vector<uint8_t> before = f.buffer;
            uint64_t used = DecodeVideoFrameWith(variant, cut.data(), uint32_t(cut.size()), f.codec.trees.trees(),
                                                 f.handle.Destination);
            // A count above the chunk's own bits is how running out can be told from a normal end.
            EXPECT_GT(used, cut.size() * 8);
            std::vector<uint8_t> map = f.Map();
            // The second last byte is the map's terminator, which must be written even when
            // decoding stops early.
            EXPECT_EQ(map[map.size() - 2], 0);
            EXPECT_EQ(map.back(), 0xEE);
        }
    }
}

}  // namespace
