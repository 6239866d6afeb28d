#include <gtest/gtest.h>

#include <random>

#include "decode/block_writers.h"
#include "decode/decoder_state.h"
#include "frame_fixture.h"

namespace {

// Codes 0, 10, 110 ... of up to `depth` bits, so that some codes pass both
// the first-level table and a 32-bit refill.
TreeShape Comb(int depth, int32_t firstValue) {
    TreeShape shape;
    for (int i = 0; i < depth; ++i) {
        shape.push_back(kNode);
        shape.push_back(firstValue + i);
    }
    shape.push_back(firstValue + depth);
    return shape;
}

// Both bit readers on the same random bytes: the same bits consumed, the
// same pixels, the same change map, whatever the bytes say.
TEST(BitReaderVariants, AgreeOnRandomStreams) {
    std::mt19937 random(2024);
    std::vector<int32_t> types;
    for (int i = 0; i < 200; ++i) types.push_back(int32_t(random() & 0xFFFF));
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    std::vector<int32_t> many;
    for (int i = 0; i < 4000; ++i) many.push_back(int32_t(random() & 0xFFFF));
    std::sort(many.begin(), many.end());
    many.erase(std::unique(many.begin(), many.end()), many.end());
    // Combs, and lopsided trees whose codes end in both table levels and
    // past them, recent-value leaves among them.
    WordTreeLayout combs[4] = {MakeWordTree(Comb(40, 0x100), 0x100, 0x105, 0x7777),
                               MakeWordTree(Balanced({0x0102, 0x0304, 0x0506, 0x0708, 0x1111}), 0x1111),
                               MakeWordTree(Comb(36, 0x2000), 0x2003, 0x2010, 0x2020),
                               MakeWordTree(Balanced(types), uint16_t(types[3]), uint16_t(types[9]))};
    WordTreeLayout lopsided[4] = {
        MakeWordTree(Lopsided(many), uint16_t(many[7]), uint16_t(many[1500]), uint16_t(many[3000])),
        MakeWordTree(Lopsided(many), uint16_t(many[2]), uint16_t(many[900])),
        MakeWordTree(Lopsided(many), uint16_t(many[40]), uint16_t(many[2222]), 0x7777),
        MakeWordTree(Lopsided(types), uint16_t(types[5]))};
    TreeBlockFixture treeSets[2] = {MakeTrees(combs), MakeTrees(lopsided)};
    for (TreeBlockFixture& trees : treeSets) ASSERT_TRUE(trees.built);
    for (auto& entry : DecoderColor16Table) entry = uint16_t(random());

    for (int round = 0; round < 80; ++round) {
        TreeBlockFixture& trees = treeSets[(round / 2) % 2];
        std::vector<uint8_t> chunk(random() % 3000);
        for (auto& byte : chunk) byte = uint8_t(random());
        const bool sixteen = round % 2, doubled = round % 3 == 0;
        const uint32_t width = 40 + round % 7, height = 24 + round % 5;
        const uint32_t pixelBytes = sixteen ? 2 : 1, lines = doubled ? 2 * height : height;
        std::vector<uint8_t> pixels[2], maps[2];
        uint64_t bits[2];
        for (int v = 0; v < 2; ++v) {
            Quorb handle = MakeHandle(width, height, doubled ? QUORB_OPEN_SCALING_DOUBLE : 0);
            pixels[v].assign(size_t(width) * pixelBytes * lines, 0x33);
            QuorbSetDestination(&handle, 0, 0, int32_t(width * pixelBytes), int32_t(lines), pixels[v].data(),
                                sixteen ? QUORB_DEST_RGB15 : 0);
            bits[v] = DecodeVideoFrameWith(v ? FrameBitReader::Wide : FrameBitReader::Plain, chunk.data(),
                                           uint32_t(chunk.size()), trees.trees(), handle.Destination);
            const uint8_t* map = handle.Destination->changeMap;
            maps[v].assign(map, map + ChangeMapBytes(handle.Destination));
            QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
        }
        EXPECT_EQ(bits[0], bits[1]) << "round " << round;
        EXPECT_TRUE(pixels[0] == pixels[1]) << "round " << round;
        EXPECT_EQ(maps[0], maps[1]) << "round " << round;
    }
}

// Both forms of the 8-bit two-colour writer on the same random colours and
// masks, single and doubled rows: the same bytes, and nothing written
// between the rows.
TEST(TwoColorWriterVariants, AgreeOnRandomBlocks) {
    if (!kHaveTwoColorRows8Vector) GTEST_SKIP() << "no SSE2 form in this build";
#if defined(__SSE2__)
    std::mt19937 random(77);
    constexpr int32_t kRowStep = 11;
    for (int round = 0; round < 2000; ++round) {
        const uint32_t colors = random(), mask = random();
        const int copies = 1 + round % 2;
        std::vector<uint8_t> out[2];
        for (int v = 0; v < 2; ++v) {
            out[v].assign(8 * kRowStep, 0x5A);
            uint8_t* at = out[v].data() + 3;
            if (v)
                TwoColorRows8Vector(at, kRowStep, kRowStep * copies, copies, colors, mask);
            else
                TwoColorRows8Plain(at, kRowStep, kRowStep * copies, copies, colors, mask);
        }
        ASSERT_EQ(out[0], out[1]) << "colors " << std::hex << colors << " mask " << mask;
        // Row 0 holds the low nibble of the mask: bit c set, the high colour.
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out[0][3 + c], uint8_t((mask >> c) & 1 ? colors >> 8 : colors));
    }
#endif
}

}  // namespace
