/*
 * Opens blit contexts under many flag words and checks mode, text, tables and the effect of later
 * palette and flag changes. Tables are reserved at open, colours enter through
 * QuorbBlitSetPalette, and QuorbBlitSetFlags may then rebuild tables from the stored palette, but
 * only within what open reserved. The generation counters tell whether a palette was taken.
 * Expected pair tables come from running the table builders directly on the same palette.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "blit/blit_context.h"
#include "blit/pair_tables.h"
#include "blit_test_support.h"
#include "platform/aligned_memory.h"

namespace {

// The three booleans say which context pointers must be non-null right after open.
struct ModeCase {
    uint32_t flags;
    uint32_t mode;
    const char* text;
    bool palette, colorTable, pairTable;
};

// Smoothing wins over interlacing and interlacing over doubling, so 0xE gives mode 3 and 0xA gives
// mode 2. Bit 31 adds 6: 0xC000000C is smoothing, 3, plus 6, which makes mode 9.
const ModeCase kModeCases[] = {
    {0x0, 0, "8-bit 1x", false, false, false},
    {0x1, 0, "8-bit 1x", false, false, false},  // other bits are ignored
    {0x2, 1, "8-bit 2x", false, false, false},
    {0x8, 2, "8-bit 2x Interlaced", false, false, false},
    {0xA, 2, "8-bit 2x Interlaced", false, false, false},
    {0x4, 3, "8-bit 2x Smoothing", true, false, true},
    {0xE, 3, "8-bit 2x Smoothing", true, false, true},
    {0x80000000u, 6, "16-bit 1x", true, true, false},
    {0xC0000002u, 7, "16-bit 2x", true, true, false},
    {0x80000008u, 8, "16-bit 2x Interlaced", true, true, false},
    {0xC000000Cu, 9, "16-bit 2x Smoothing", true, true, true},
};

TEST(BlitContext, FlagsGiveModeTextAndTables) {
    VectorLoopSwitch noVectors(false);
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.flags);
        ContextHolder holder(c.flags);
        BlitContext* context = holder.context;
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->flags, c.flags);
        EXPECT_EQ(context->mode, c.mode);
        // Stays 1 until a first palette has been taken.
        EXPECT_EQ(context->firstPalette, 1u);
        EXPECT_EQ(context->palette != nullptr, c.palette);
        EXPECT_EQ(context->colorTable != nullptr, c.colorTable);
        EXPECT_EQ(context->pairTable != nullptr, c.pairTable);
        // The longest text, "16-bit 2x Interlaced using MMX", has 30 characters, so 31 bytes hold
        // it with its terminator.
        char text[31];
        EXPECT_EQ(QuorbBlitString(context, text), text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(BlitContext, VectorModesSayUsingMMX) {
    VectorLoopSwitch vectors(true);
    if (!vectors.inUse()) GTEST_SKIP() << "no vector unit on this processor";
    for (const ModeCase& c : kModeCases) {
        ContextHolder holder(c.flags);
        char text[31];
        QuorbBlitString(holder.context, text);
        // These are the doubled and interlaced modes of both pixel widths; plain copies and
        // smoothing must keep the bare text even with vectors on.
        const bool hasVectorLoop = c.mode == 1 || c.mode == 2 || c.mode == 7 || c.mode == 8;
        EXPECT_EQ(std::string(text), std::string(c.text) + (hasVectorLoop ? " using MMX" : ""));
    }
}

// Bit 30 has a meaning only together with bit 31, where it picks 5-6-5 over 5-5-5. A refused
// change must leave the old flags in place.
TEST(BlitContext, OnlyBitThirtyIsRefused) {
    EXPECT_EQ(QuorbBlitOpen(0x40000000u), nullptr);
    ContextHolder holder(0xC0000000u);
    EXPECT_EQ(QuorbBlitSetFlags(holder.context, 0x40000000u), 0);
    EXPECT_EQ(holder.context->flags, 0xC0000000u);
}

TEST(BlitContext, OpenFailsWhenMemoryRunsOut) {
    FailAllocationAfter(0);
    EXPECT_EQ(QuorbBlitOpen(0xC0000004u), nullptr);
    // Lifts the forced failure again, since the tests that follow need their allocations to
    // succeed.
    FailAllocationAfter(-1);
}

TEST(BlitContext, CloseIgnoresNull) { QuorbBlitClose(nullptr); }

struct FlagChange {
    uint32_t openFlags, newFlags;
    int32_t result;
};

// A change succeeds when the tables the new mode needs were reserved at open. Going from 0x4 to
// 0xC0000000 fails although a palette and a pair table exist, because there is no colour table;
// 0xC0000004 reserved all three and may change to 0x80000002.
TEST(BlitContext, SetFlagsOnlyWithinWhatWasReserved) {
    const FlagChange cases[] = {
        {0x0, 0x80000000u, 0},        {0x0, 0x4, 0},           {0x80000000u, 0x4, 0},
        {0xC0000000u, 0x80000004u, 0}, {0x4, 0xC0000000u, 0},  {0x0, 0xA, 1},
        {0xC0000004u, 0x80000002u, 1}, {0x4, 0x2, 1},          {0x80000000u, 0x2, 1},
    };
    for (const FlagChange& c : cases) {
        SCOPED_TRACE(c.newFlags);
        ContextHolder holder(c.openFlags);
        EXPECT_EQ(QuorbBlitSetFlags(holder.context, c.newFlags), c.result);
        // After a refusal both flags and mode must still be those of the open, so the two can't
        // drift apart.
        const uint32_t expected = c.result ? c.newFlags : c.openFlags;
        EXPECT_EQ(holder.context->flags, expected);
        EXPECT_EQ(holder.context->mode, BlitModeOfFlags(expected));
    }
}

// The result is 0 where no palette is kept, the pair width in bits where smoothing is on, and
// otherwise the mode. An 8 is therefore ambiguous: for 0x4 it is the width, for 0x80000008 the
// mode.
TEST(BlitContext, SetPaletteResultIsModeOrPairWidth) {
    const struct {
        uint32_t flags;
        int32_t result;
    } cases[] = {
        {0x0, 0}, {0x2, 0}, {0x8, 0}, {0x4, 8}, {0x80000000u, 6},
        {0xC0000002u, 7}, {0x80000008u, 8}, {0xC0000004u, 16},
    };
    const Palette palette = RandomPalette(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ContextHolder holder(c.flags);
        EXPECT_EQ(QuorbBlitSetPalette(holder.context, palette.data(), 0), c.result);
    }
}

// A comparison with the zeroed palette memory alone would drop an all-black first palette and
// leave the tables unbuilt. firstPalette forces that one through; afterwards an equal palette
// returns 0 and leaves the generation alone.
TEST(BlitContext, FirstPaletteIsTakenEvenWhenEqualThenSameAgainIsNot) {
    ContextHolder holder(0x80000000u);
    BlitContext* context = holder.context;
    Palette black(768, 0);  // equals the palette memory of a new context
    EXPECT_EQ(QuorbBlitSetPalette(context, black.data(), 0), 6);
    EXPECT_EQ(context->paletteGeneration, 1u);
    EXPECT_EQ(context->firstPalette, 0u);
    EXPECT_EQ(QuorbBlitSetPalette(context, black.data(), 0), 0);
    EXPECT_EQ(context->paletteGeneration, 1u);

    // Byte 767 is the blue of entry 255. The value 8 is the smallest that survives the cut to five
    // bits, 8 >> 3 = 1, hence 0x0001 below.
    black[767] = 8;
    EXPECT_EQ(QuorbBlitSetPalette(context, black.data(), 0), 6);
    EXPECT_EQ(context->paletteGeneration, 2u);
    EXPECT_EQ(context->colorTableGeneration, 2u);
    EXPECT_EQ(context->colorTable[255], 0x0001);
}

struct PixelCase {
    uint8_t r, g, b;
    uint16_t rgb15, rgb16;
};

// Low bits are dropped, not rounded. For 8, 8, 8 the 5-6-5 value is 1 << 11 | 2 << 5 | 1 = 0x0841,
// since green keeps six bits; green 4 shows up in 5-6-5 as 0x0020 but vanishes in 5-5-5.
TEST(BlitContext, ColorTablesTruncateEachChannel) {
    const PixelCase cases[] = {
        {255, 255, 255, 0x7FFF, 0xFFFF}, {8, 8, 8, 0x0421, 0x0841},
        {7, 3, 7, 0x0000, 0x0000},       {255, 0, 0, 0x7C00, 0xF800},
        {0, 4, 0, 0x0000, 0x0020},
    };
    for (uint32_t format : {BlitFormatRgb15, BlitFormatRgb16}) {
        Palette palette(768, 0);
        for (size_t i = 0; i < std::size(cases); ++i) {
            palette[3 * i] = cases[i].r;
            palette[3 * i + 1] = cases[i].g;
            palette[3 * i + 2] = cases[i].b;
        }
        ContextHolder holder(format);
        QuorbBlitSetPalette(holder.context, palette.data(), 0);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(holder.context->colorTable[i],
                      format == BlitFormatRgb15 ? cases[i].rgb15 : cases[i].rgb16)
                << i;
    }
}

// No second palette is given, so QuorbBlitSetFlags itself must rebuild both tables from the stored
// one.
TEST(BlitContext, SwitchingBetweenSixteenBitFormatsRebuildsTables) {
    Palette palette(768, 0);
    palette[0] = palette[1] = palette[2] = 255;
    ContextHolder holder(0xC0000004u);
    QuorbBlitSetPalette(holder.context, palette.data(), 0);
    EXPECT_EQ(holder.context->colorTable[0], 0xFFFF);
    EXPECT_EQ(PairTable16(holder.context)[1], 0x7BEF);  // white and black: 127 per channel
    EXPECT_EQ(QuorbBlitSetFlags(holder.context, 0x80000004u), 1);
    EXPECT_EQ(holder.context->colorTable[0], 0x7FFF);
    // 127 >> 3 = 15 in each field: 0x3C00 + 0x01E0 + 0x000F = 0x3DEF.
    EXPECT_EQ(PairTable16(holder.context)[1], 0x3DEF);
}

// One block of memory serves both widths: 65536 pairs take 65536 bytes at 8 bits and 131072 at 16.
// Reserving the larger size at open is what lets the flags go down to 8-bit smoothing and back.
TEST(BlitContext, SmoothingSwitchesRebuildThePairTableWithTheOtherWidth) {
    const Palette palette = RandomPalette(7);
    std::vector<uint8_t> expected8(65536);
    std::vector<uint16_t> expected565(65536);
    BuildPairTable8(expected8.data(), palette.data());
    BuildPairTable565(expected565.data(), palette.data());

    ContextHolder holder(0xC0000004u);
    BlitContext* context = holder.context;
    EXPECT_EQ(QuorbBlitSetPalette(context, palette.data(), 0), 16);
    EXPECT_EQ(context->pairTableBits, 16u);
    EXPECT_EQ(std::memcmp(context->pairTable, expected565.data(), 131072), 0);

    EXPECT_EQ(QuorbBlitSetFlags(context, 0x4), 1);
    EXPECT_EQ(context->mode, 3u);
    EXPECT_EQ(context->pairTableBits, 8u);
    EXPECT_EQ(std::memcmp(context->pairTable, expected8.data(), 65536), 0);

    EXPECT_EQ(QuorbBlitSetFlags(context, 0xC0000004u), 1);
    EXPECT_EQ(context->pairTableBits, 16u);
    EXPECT_EQ(std::memcmp(context->pairTable, expected565.data(), 131072), 0);
    // Still 1 after three builds, because the number names the palette the table was made from and
    // does not count rebuilds.
    EXPECT_EQ(context->pairTableGeneration, 1u);
}

// With firstPalette still set there are no colours to build from. The change succeeds all the
// same, and pairTableBits 0 marks the table as not built.
TEST(BlitContext, SetFlagsBeforeAnyPaletteBuildsNothing) {
    ContextHolder holder(0xC0000004u);
    EXPECT_EQ(QuorbBlitSetFlags(holder.context, 0x4), 1);
    EXPECT_EQ(holder.context->pairTableBits, 0u);
}

// Each case writes palette entry i (red i, green 255 - i, blue i ^ 0x5A) in
// one caller layout, bytes spelled out.
struct LayoutCase {
    // entrySize is the distance in bytes from one entry to the next, and write stores one colour
    // at the start of an entry.
    uint32_t layout;
    size_t entrySize;
    std::function<void(uint8_t*, uint8_t, uint8_t, uint8_t)> write;
};

TEST(BlitContext, PaletteLayoutsAreConverted) {
    const LayoutCase cases[] = {
        {0, 3, [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = r, e[1] = g, e[2] = b; }},
        {PalPadFirst, 3,  // pad first counts only with four-byte entries
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = r, e[1] = g, e[2] = b; }},
        {PalBlueFirst, 3,
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = b, e[1] = g, e[2] = r; }},
        {PalFourBytes, 4,  // GDI palette entry
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = r, e[1] = g, e[2] = b, e[3] = 0xEE; }},
        {PalFourBytes | PalBlueFirst, 4,  // DIB colour table
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = b, e[1] = g, e[2] = r, e[3] = 0xEE; }},
        {PalFourBytes | PalPadFirst, 4,
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = 0xEE, e[1] = r, e[2] = g, e[3] = b; }},
        {PalFourBytes | PalPadFirst | PalBlueFirst, 4,
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) { e[0] = 0xEE, e[1] = b, e[2] = g, e[3] = r; }},
        {PalWideChannels, 6,
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) {
             // The channel value sits in the low byte of each 16-bit word; 0xEE in the high bytes
             // must not reach the palette.
             e[0] = r, e[1] = 0xEE, e[2] = g, e[3] = 0xEE, e[4] = b, e[5] = 0xEE;
         }},
        {PalWideChannels | PalFourBytes | PalBlueFirst, 8,
         [](uint8_t* e, uint8_t r, uint8_t g, uint8_t b) {
             e[0] = b, e[2] = g, e[4] = r, e[1] = e[3] = e[5] = e[6] = e[7] = 0xEE;
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.layout);
        std::vector<uint8_t> entries(256 * c.entrySize, 0xEE);
        Palette expected(768);
        for (int i = 0; i < 256; ++i) {
            // Red, green and blue differ from one another in every entry, so a swap of two
            // channels shows everywhere. Entry 1, for instance, is 1, 254, 0x5B.
            const uint8_t r = uint8_t(i), g = uint8_t(255 - i), b = uint8_t(i ^ 0x5A);
            c.write(&entries[i * c.entrySize], r, g, b);
            expected[3 * i] = r, expected[3 * i + 1] = g, expected[3 * i + 2] = b;
        }
        // A plain 16-bit mode keeps a palette copy to compare with, which the 8-bit modes without
        // smoothing do not.
        ContextHolder holder(0x80000000u);
        EXPECT_EQ(QuorbBlitSetPalette(holder.context, entries.data(), c.layout), 6);
        EXPECT_EQ(std::memcmp(holder.context->palette, expected.data(), 768), 0);
    }
}

}  // namespace
