/*
 * Checks the tables that give the mixed colour for two neighbouring palette indices, stored at i *
 * 256 + j. The 8-bit table must name the palette entry nearest to the average, so it is compared
 * with an exhaustive search; the 16-bit tables hold colours and are checked by worked values,
 * symmetry and agreement with the plain colour tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "blit/color_tables.h"
#include "blit/pair_tables.h"
#include "blit_test_support.h"

namespace {

// Exhaustive nearest colour: smallest squared distance, then lower red, then
// lower index.
uint8_t NearestByBruteForce(const Palette& palette, int r, int g, int b) {
    int bestIndex = 0;
    // Negative means nothing compared yet, so entry 0 is taken whatever its distance.
    long bestDistance = -1;
    for (int k = 0; k < 256; ++k) {
        const int dr = palette[3 * k] - r, dg = palette[3 * k + 1] - g, db = palette[3 * k + 2] - b;
        const long distance = dr * dr + dg * dg + db * db;
        // Both comparisons are strict, so at equal distance and equal red the earlier index stays.
        const bool better = bestDistance < 0 || distance < bestDistance ||
                            (distance == bestDistance && palette[3 * k] < palette[3 * bestIndex]);
        if (better) bestDistance = distance, bestIndex = k;
    }
    return static_cast<uint8_t>(bestIndex);
}

Palette FewColorsRepeated() {
    // Four colours over and over: every average has many equally near entries.
    const uint8_t colors[4][3] = {{10, 200, 30}, {200, 10, 30}, {10, 10, 200}, {105, 105, 115}};
    Palette palette(768);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = colors[(i * 7) % 4][c];
    return palette;
}

Palette MirroredReds() {
    // Pairs of entries at the same distance from many averages, one with a
    // lower red: the lower red must win even at a higher index.
    Palette palette(768);
    for (int i = 0; i < 256; ++i) {
        // Even entries climb from 128 and odd ones descend: entries 2 and 3 have reds 129 and 127.
        palette[3 * i] = static_cast<uint8_t>(i % 2 ? 128 - (i / 2) % 64 : 128 + (i / 2) % 64);
        palette[3 * i + 1] = 50;
        // Integer division gives blue 0 to the first 128 entries and 100 to the rest. An average
        // of 50 is equally far from both halves.
        palette[3 * i + 2] = static_cast<uint8_t>(i / 128 * 100);
    }
    return palette;
}

TEST(PairTable8, MatchesExhaustiveSearchWithItsTieRule) {
    // In the last palette every colour is equal, so each mixed pair must give index 0.
    const Palette palettes[] = {RandomPalette(3), GreyPalette(), FewColorsRepeated(),
                                MirroredReds(), Palette(768, 77)};
    for (size_t p = 0; p < std::size(palettes); ++p) {
        SCOPED_TRACE(p);
        const Palette& palette = palettes[p];
        std::vector<uint8_t> table(65536);
        BuildPairTable8(table.data(), palette.data());
        int mismatches = 0;
        for (int i = 0; i < 256; ++i) {
            // i * 257 is i * 256 + i, the pair of an entry with itself. It must keep its own index
            // even where a lower entry has the same colour, so the search does not apply here.
            ASSERT_EQ(table[i * 257], i);
            for (int j = i + 1; j < 256; ++j) {
                const uint8_t expected = NearestByBruteForce(
                    palette, (palette[3 * i] + palette[3 * j]) / 2,
                    (palette[3 * i + 1] + palette[3 * j + 1]) / 2,
                    (palette[3 * i + 2] + palette[3 * j + 2]) / 2);
                if (table[i * 256 + j] != expected || table[j * 256 + i] != expected) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PairTable16, HalvesEachChannelBeforeAdding) {
    Palette palette = RandomPalette(5);
    const uint8_t greys[2] = {15, 17};
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c) palette[3 * e + c] = greys[e];
    std::vector<uint16_t> table555(65536), table565(65536);
    uint16_t colors555[256], colors565[256];
    BuildPairTable555(table555.data(), palette.data());
    BuildPairTable565(table565.data(), palette.data());
    BuildColorTable555(colors555, palette.data());
    BuildColorTable565(colors565, palette.data());

    // 7 + 8 = 15 per channel, not the rounded average 16.
    EXPECT_EQ(table555[1], 0x0421);
    EXPECT_EQ(table555[256], 0x0421);
    EXPECT_EQ(table565[1], (1 << 11) | (3 << 5) | 1);
    for (int i = 0; i < 256; ++i) {
        // Halving loses the lowest bit of an odd channel, 2 * (17 / 2) = 16, but the cut to five
        // or six bits drops that bit anyway, so the diagonal equals the colour table.
        EXPECT_EQ(table555[i * 257], colors555[i]);
        EXPECT_EQ(table565[i * 257], colors565[i]);
        for (int j = 0; j < 256; ++j) {
            ASSERT_EQ(table555[i * 256 + j], table555[j * 256 + i]);
            ASSERT_EQ(table565[i * 256 + j], table565[j * 256 + i]);
        }
    }
}

}  // namespace
