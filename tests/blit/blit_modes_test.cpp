/*
 * Compares the blit routines with reference pixels worked out here in plain loops. Destinations
 * start out with known bytes and are compared whole, so a stray write fails a test just as a wrong
 * pixel does. ExpectedBlit takes its colours from the tables of the context under test, so the
 * palette has to be set before it runs; it checks where and how the tables are used, not what they
 * contain. The keyed copies and the clear have expectations of their own inside their tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "blit/blit_context.h"
#include "blit_test_support.h"

namespace {

// Roomy enough for the largest cases: 37 source pixels from column 3 end at column 40, and doubled
// 16-bit output from column 10 ends at byte (10 + 37) * 2 * 2 = 188. Rows reach 2 * (5 + 4) = 18.
constexpr int kSrcPitch = 48;
constexpr int kSrcRows = 12;
constexpr int kDestPitch = 256;
constexpr int kDestRows = 32;

// Four scalings in 8 bits, then the same four in 16 bits. Of the top bits, 0x80000000 stands for
// 5-5-5 pixels and 0xC0000000 for 5-6-5, so the 16-bit half alternates between the two layouts.
const uint32_t kModeFlags[] = {0x0, 0x2, 0x8, 0x4, 0x80000000u, 0xC0000002u, 0x80000008u, 0xC0000004u};

// Columns count pixels, not bytes; 16-bit pixels are stored low byte first.
uint16_t GetPixel(const std::vector<uint8_t>& dest, int pixelBytes, int col, int row) {
    const uint8_t* p = &dest[row * kDestPitch + col * pixelBytes];
    return pixelBytes == 1 ? p[0] : static_cast<uint16_t>(p[0] | p[1] << 8);
}

// In 8 bits the high byte of value is dropped.
void PutPixel(std::vector<uint8_t>& dest, int pixelBytes, int col, int row, uint16_t value) {
    uint8_t* p = &dest[row * kDestPitch + col * pixelBytes];
    p[0] = static_cast<uint8_t>(value);
    if (pixelBytes == 2) p[1] = static_cast<uint8_t>(value >> 8);
}

// What QuorbBlit must leave in dest, pixel by pixel from the mode's rules.
void ExpectedBlit(const BlitContext* context, std::vector<uint8_t>& dest, int destX, int destY,
                  const std::vector<uint8_t>& src, int srcX, int srcY, int width, int height) {
    const uint32_t mode = context->mode;
    // Modes from 6 up write 16-bit pixels, and the remainder by 6 names the scaling in either
    // depth: mode 8 is 16-bit with 8 % 6 = 2, interlaced.
    const int pixelBytes = mode >= 6 ? 2 : 1;
    const uint32_t scaling = mode % 6;  // 0 1x, 1 2x, 2 interlaced, 3 smoothing
    auto source = [&](int x, int y) { return src[(srcY + y) * kSrcPitch + srcX + x]; };
    // Both tables are indexed by first colour * 256 + second. The 8-bit one yields a palette
    // index, the 16-bit one a finished pixel.
    auto pair = [&](uint32_t a, uint32_t b) -> uint16_t {
        return pixelBytes == 1 ? context->pairTable[a * 256 + b] : PairTable16(context)[a * 256 + b];
    };
    auto color = [&](uint8_t p) -> uint16_t { return pixelBytes == 1 ? p : context->colorTable[p]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t c = source(x, y);
            if (scaling == 0) {
                PutPixel(dest, pixelBytes, destX + x, destY + y, color(c));
                continue;
            }
            // Scaled modes double the position as well as the size.
            const int col = 2 * (destX + x), row = 2 * (destY + y);
            if (scaling == 3) {
                // At the left and top edges the pixel stands in for its missing neighbour, so
                // nothing outside the rectangle is read even when the source has pixels there.
                const uint8_t left = x ? source(x - 1, y) : c;
                const uint8_t up = y ? source(x, y - 1) : c;
                // The source pixel itself goes to the lower right of its 2 x 2 block; the other
                // three mix it with, or replace it by, the pixels to its left and above.
                PutPixel(dest, pixelBytes, col, row, pair(left, up));
                PutPixel(dest, pixelBytes, col + 1, row, pair(c, up));
                PutPixel(dest, pixelBytes, col, row + 1, pair(c, left));
                // In 16 bits even a colour paired with itself comes from the pair table, not from
                // colorTable.
                PutPixel(dest, pixelBytes, col + 1, row + 1, pixelBytes == 1 ? c : pair(c, c));
                continue;
            }
            // Interlaced output writes the upper row only; the row below must keep its old bytes.
            for (int a = 0; a < (scaling == 2 ? 1 : 2); ++a)
                for (int b = 0; b < 2; ++b) PutPixel(dest, pixelBytes, col + b, row + a, color(c));
        }
}

struct Rect {
    int width, height;
};

TEST(QuorbBlit, EveryModeWritesItsPixelsAndNothingElse) {
    const Palette palette = RandomPalette(11);
    // All widths are odd, so a loop that handles several pixels at a time also has to finish a
    // remainder.
    const Rect rects[] = {{1, 1}, {3, 2}, {5, 3}, {13, 4}, {37, 2}};
    for (bool vectors : {false, true}) {
        VectorLoopSwitch mmx(vectors);
        for (uint32_t flags : kModeFlags) {
            ContextHolder holder(flags);
            QuorbBlitSetPalette(holder.context, palette.data(), 0);
            for (const Rect& rect : rects) {
                SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags << std::dec
                                                << " width " << rect.width << " vectors " << vectors);
                // The seed leaves out the vector setting, so both kinds of loop get the same
                // picture.
                const auto src = RandomBytes(kSrcPitch * kSrcRows, rect.width * 31 + flags);
                auto dest = RandomBytes(kDestPitch * kDestRows, 99);
                auto expected = dest;
                ExpectedBlit(holder.context, expected, 10, 5, src, 3, 2, rect.width, rect.height);
                QuorbBlit(holder.context, dest.data(), kDestPitch, 10, 5, src.data(), kSrcPitch, 3, 2,
                          rect.width, rect.height);
                // A failed assertion leaves the test at once; the destructors still close the
                // context and restore the MMX switch.
                ASSERT_EQ(dest, expected);
            }
        }
    }
}

// Position (10, 5) must land on columns 20 and 21 of rows 10 and 11. No palette is set, since this
// 8-bit mode copies the index as it is.
TEST(QuorbBlit, DoubledPositionStartsAtTwiceTheSourcePosition) {
    ContextHolder holder(0x2);
    std::vector<uint8_t> dest(kDestPitch * kDestRows, 0);
    const uint8_t one = 9;
    QuorbBlit(holder.context, dest.data(), kDestPitch, 10, 5, &one, 1, 0, 0, 1, 1);
    for (int row = 0; row < kDestRows; ++row)
        for (int col = 0; col < kDestPitch; ++col) {
            const bool inBlock = (col == 20 || col == 21) && (row == 10 || row == 11);
            ASSERT_EQ(dest[row * kDestPitch + col], inBlock ? 9 : 0) << col << "," << row;
        }
}

// Runs the same blit twice with only the surroundings of the rectangle changed. If a neighbour
// from outside were mixed in, the two results would differ.
TEST(QuorbBlit, SmoothingNeverReadsOutsideTheRectangle) {
    for (uint32_t flags : {0x4u, 0xC0000004u}) {
        ContextHolder holder(flags);
        QuorbBlitSetPalette(holder.context, RandomPalette(13).data(), 0);
        auto src = RandomBytes(kSrcPitch * kSrcRows, 5);
        std::vector<uint8_t> results[2];
        for (uint8_t poison : {0x00, 0xFF}) {
            // Everything around the 6 x 3 rectangle at (4, 3) is poisoned.
            for (int y = 0; y < kSrcRows; ++y)
                for (int x = 0; x < kSrcPitch; ++x)
                    if (x < 4 || x >= 10 || y < 3 || y >= 6) src[y * kSrcPitch + x] = poison;
            auto& dest = results[poison ? 1 : 0];
            dest.assign(kDestPitch * kDestRows, 0);
            QuorbBlit(holder.context, dest.data(), kDestPitch, 1, 1, src.data(), kSrcPitch, 4, 3, 6, 3);
        }
        EXPECT_EQ(results[0], results[1]) << std::hex << flags;
    }
}

// Without neighbours, all four output pixels pair the colour with itself, and the 8-bit pair table
// has to give back the same index. The destination is exactly the 2 x 2 block.
TEST(QuorbBlit, SmoothingOnePixelOfOneColourIsThatColour) {
    ContextHolder holder(0x4);
    QuorbBlitSetPalette(holder.context, RandomPalette(17).data(), 0);
    uint8_t dest[4] = {0, 0, 0, 0};
    const uint8_t c = 200;
    QuorbBlit(holder.context, dest, 2, 0, 0, &c, 1, 0, 0, 1, 1);
    for (uint8_t pixel : dest) EXPECT_EQ(pixel, c);
}

// Every blit routine, called on a context of the given mode.
enum class Routine { Blit, Trans, Mask, Merge, Clear };

// The third picture is the mask for Mask and the background for Merge; the others ignore it. Sizes
// are passed on unchecked, so the empty and negative ones reach the routine itself.
void CallRoutine(Routine routine, BlitContext* context, uint8_t* dest, const uint8_t* src,
                 const uint8_t* third, int width, int height) {
    switch (routine) {
        case Routine::Blit: QuorbBlit(context, dest, 64, 1, 1, src, 16, 0, 0, width, height); break;
        case Routine::Trans:
            QuorbBlitTrans(context, dest, 64, 1, 1, src, 16, 0, 0, width, height, 3);
            break;
        case Routine::Mask:
            QuorbBlitMask(context, dest, 64, 1, 1, src, 16, 0, 0, width, height, 3, third);
            break;
        case Routine::Merge:
            QuorbBlitMerge(context, dest, 64, 1, 1, src, 16, 0, 0, width, height, 3, third);
            break;
        case Routine::Clear: QuorbBlitClear(context, dest, 64, 1, 1, width, height, 7); break;
    }
}

// Negative sizes count as empty. The source doubles as the third picture because its contents
// cannot matter here.
TEST(QuorbBlit, EmptyRectanglesWriteNothing) {
    const Routine routines[] = {Routine::Blit, Routine::Trans, Routine::Mask, Routine::Merge,
                                Routine::Clear};
    const Rect empties[] = {{0, 4}, {4, 0}, {0, 0}, {-1, 4}, {4, -1}};
    const auto src = RandomBytes(16 * 8, 1);
    for (uint32_t flags : kModeFlags) {
        ContextHolder holder(flags);
        QuorbBlitSetPalette(holder.context, RandomPalette(2).data(), 0);
        for (Routine routine : routines)
            for (const Rect& rect : empties) {
                std::vector<uint8_t> dest(64 * 32, 0xA5);
                CallRoutine(routine, holder.context, dest.data(), src.data(), src.data(), rect.width,
                            rect.height);
                EXPECT_EQ(dest, std::vector<uint8_t>(64 * 32, 0xA5))
                    << std::hex << flags << " routine " << int(routine);
            }
    }
}

TEST(QuorbBlit, KeyedCopiesWorkOnlyInSingleSize8Bit) {
    const auto src = RandomBytes(16 * 8, 1);
    for (uint32_t flags : kModeFlags) {
        // Flags 0 is the one mode where keyed copies do work; the next test covers it.
        if (flags == 0) continue;
        ContextHolder holder(flags);
        QuorbBlitSetPalette(holder.context, RandomPalette(2).data(), 0);
        for (Routine routine : {Routine::Trans, Routine::Mask, Routine::Merge}) {
            std::vector<uint8_t> dest(64 * 32, 0xA5);
            CallRoutine(routine, holder.context, dest.data(), src.data(), src.data(), 9, 4);
            EXPECT_EQ(dest, std::vector<uint8_t>(64 * 32, 0xA5)) << std::hex << flags;
        }
    }
}

TEST(QuorbBlit, KeyedCopiesFollowTheirPixelRules) {
    // Sources with many key pixels; the key's high bits do not count.
    auto src = RandomBytes(16 * 8, 21);
    auto third = RandomBytes(16 * 8, 22);
    // Key pixels go to every third place, in the third picture one place later than in the source.
    // That gives pixels with the key in one picture but not the other, both ways round, besides
    // pixels with none.
    for (size_t i = 0; i < src.size(); i += 3) src[i] = 0xFF;
    for (size_t i = 1; i < third.size(); i += 3) third[i] = 0xFF;
    for (bool vectors : {false, true}) {
        VectorLoopSwitch mmx(vectors);
        ContextHolder holder(0);
        for (Routine routine : {Routine::Trans, Routine::Mask, Routine::Merge}) {
            const auto before = RandomBytes(64 * 16, 23);
            auto dest = before;
            // Row 1, column 2 at pitch 16, the same source corner that the calls below are given.
            const uint8_t* s = src.data() + 16 + 2;
            const uint8_t* t = third.data() + 16 + 2;
            switch (routine) {
                case Routine::Trans:
                    QuorbBlitTrans(holder.context, dest.data(), 64, 5, 3, src.data(), 16, 2, 1, 11, 6, 0x1FF);
                    break;
                case Routine::Mask:
                    QuorbBlitMask(holder.context, dest.data(), 64, 5, 3, src.data(), 16, 2, 1, 11, 6, 0x1FF,
                                  third.data());
                    break;
                default:
                    QuorbBlitMerge(holder.context, dest.data(), 64, 5, 3, src.data(), 16, 2, 1, 11, 6,
                                   0x1FF, third.data());
                    break;
            }
            auto expected = before;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 11; ++x) {
                    const uint8_t sp = s[y * 16 + x], tp = t[y * 16 + x];
                    uint8_t& e = expected[(3 + y) * 64 + 5 + x];
                    // Trans leaves the destination alone where the source has the key. Mask looks
                    // only at the mask, so a source pixel equal to the key is still copied. Merge
                    // writes each pixel, taking the third picture where the source has the key.
                    if (routine == Routine::Trans && sp != 0xFF) e = sp;
                    if (routine == Routine::Mask && tp != 0xFF) e = sp;
                    if (routine == Routine::Merge) e = sp != 0xFF ? sp : tp;
                }
            EXPECT_EQ(dest, expected) << "routine " << int(routine) << " vectors " << vectors;
        }
    }
}

// A color of zero or more is a palette index; a negative one is a raw pixel value with its sign
// turned. pixel is what must end up in memory.
struct ClearCase {
    uint32_t flags;
    int32_t color;
    uint16_t pixel;
};

TEST(QuorbBlitClear, FillsWithIndexOrRawNegativeColour) {
    Palette palette = RandomPalette(31);
    // In 5-5-5 these become 24 >> 3 = 3, 48 >> 3 = 6 and 96 >> 3 = 12. In 5-6-5 green keeps one
    // more bit: 48 >> 2 = 12.
    palette[9] = 24, palette[10] = 48, palette[11] = 96;  // entry 3
    // Values too large for the pixel are cut to its width: index 300 becomes 44 in 8 bits, and raw
    // 0x12345 becomes 0x2345 in 16.
    const ClearCase cases[] = {
        {0x0, 5, 5},
        {0x0, -0x7C, 0x7C},
        {0x0, -0x1FF, 0xFF},  // low 8 bits of the raw value
        {0x2, 300, 300 & 0xFF},
        {0x80000000u, -0x7C00, 0x7C00},
        {0x80000000u, 3, (3 << 10) | (6 << 5) | 12},
        {0xC0000000u, 3, (3 << 11) | (12 << 5) | 12},
        {0xC0000000u, -0x12345, 0x2345},
        {0xC0000004u, -1, 1},
    };
    const Rect sizes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 1}, {8, 2}};
    for (const ClearCase& c : cases)
        for (const Rect& size : sizes) {
            SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.color << std::dec
                                            << " width " << size.width);
            ContextHolder holder(c.flags);
            QuorbBlitSetPalette(holder.context, palette.data(), 0);
            const int pixelBytes = (c.flags & BlitFormatMask) ? 2 : 1;
            auto dest = RandomBytes(kDestPitch * 8, 3);
            auto expected = dest;
            // Position and size are not doubled, not even for the doubled and smoothing flags: a
            // clear works in destination pixels.
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) PutPixel(expected, pixelBytes, 3 + x, 2 + y, c.pixel);
            QuorbBlitClear(holder.context, dest.data(), kDestPitch, 3, 2, size.width, size.height, c.color);
            ASSERT_EQ(dest, expected);
            EXPECT_EQ(GetPixel(dest, pixelBytes, 3, 2), c.pixel);
        }
}

}  // namespace
