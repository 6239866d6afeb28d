/*
 * Compares the palette chunks that WritePaletteChunk makes from pairs of palettes with command
 * bytes worked out by hand. Two further tests hold the largest chunk to what its length byte can
 * count and check how 8-bit colours round to the stored levels.
 */
#include <gtest/gtest.h>

#include "tools/encoder/palette_chunk.h"

using namespace quorbenc;

namespace {

// Red carries the low six bits of i and green the high six, so no two entries are alike: entry 1
// has levels (1, 0, 62), entry 65 has (1, 16, 62).
Palette Distinct() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = LevelToByte(uint8_t(i & 63));
        p[3 * i + 1] = LevelToByte(uint8_t(i >> 2));
        p[3 * i + 2] = LevelToByte(uint8_t(63 - (i & 63)));
    }
    return p;
}

struct ChunkCase {
    const char* name;
    Palette previous;
    Palette next;
    std::vector<uint8_t> expected;
};

std::vector<ChunkCase> Cases() {
    std::vector<ChunkCase> cases;
    Palette black{};
    Palette two = black;
    two[3] = 130;  // entry 1 red level 32
    two[7] = 130;  // entry 2 green level 32
    // The 3 counts 4-byte words. 0x80 keeps entry 0, two new colours follow, and 0xFF and 0xFC
    // keep 128 + 125 entries, which reaches 255; two zeros pad.
    cases.push_back({"keep_then_new_colours", black, two,
                     {3, 0x80, 32, 0, 0, 0, 32, 0, 0xFF, 0xFC, 0, 0}});
    cases.push_back({"unchanged_is_two_keeps", Distinct(), Distinct(), {1, 0xFF, 0xFF, 0}});
    Palette rotated{};
    Palette d = Distinct();
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rotated[3 * i + c] = d[3 * ((i + 1) % 256) + c];
    // Copies of 64 from 1, 65, 129, then 63 from 193, then entry 0 moved to 255.
    cases.push_back({"rotation_is_copies", d, rotated,
                     {3, 0x7F, 1, 0x7F, 65, 0x7F, 129, 0x7E, 193, 0x40, 0, 0}});
    return cases;
}

TEST(PaletteChunk, CommandsAgainstThePreviousPalette) {
    for (const ChunkCase& c : Cases()) {
        EXPECT_EQ(WritePaletteChunk(c.previous, c.next), c.expected) << c.name;
    }
}

TEST(PaletteChunk, EveryNewColourFitsTheLengthByte) {
    // No entry of Distinct() is black, so nothing can be kept or copied: 1 + 256 * 3 = 769 bytes,
    // padded to 772, which is 193 words.
    std::vector<uint8_t> chunk = WritePaletteChunk(Palette{}, Distinct());
    EXPECT_EQ(chunk.size() % 4, 0u);
    EXPECT_EQ(chunk[0] * 4u, chunk.size());
    EXPECT_LE(chunk.size(), 772u);
}

TEST(PaletteChunk, LevelsAreStoredExactlyOrAsTheNearestLevel) {
    struct Level {
        uint8_t value, stored;
    };
    // LevelTable values come back as they are; others as the nearest.
    const Level kLevels[] = {{0, 0}, {1, 0}, {130, 130}, {255, 255}, {254, 255}, {62, 60}, {63, 65}, {127, 125}};
    // 62 lies between 60 (level 15) and 65 (level 16) and is nearer to 60, while 63 is nearer to
    // 65.
    for (const Level& l : kLevels) {
        Palette p{};
        p[0] = l.value;
        EXPECT_EQ(StoredPalette(p)[0], l.stored) << int(l.value);
        EXPECT_EQ(LevelToByte(NearestLevel(l.value)), l.stored);
    }
}

}  // namespace
