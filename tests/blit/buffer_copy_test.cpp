/*
 * Checks the buffer-to-buffer copies for either row order of source and destination, for key
 * pixels and for calls that must do nothing. TestBuffer hides the row order behind At, so pictures
 * are written and expected in upright coordinates. RunCopy sends each kind of copy through the
 * same fixed corners, which is why the expectations share one offset between source and
 * destination. Destinations are filled with 0xEE, and a pixel that should stay untouched must
 * still hold it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "blit_test_support.h"
#include "display/graphics_buffer.h"

namespace {

// A graphics buffer with its own pixel memory; only the four fields the
// copies use are set. Pixels are addressed by image row from the top.
struct TestBuffer {
    TestBuffer(uint32_t width, uint32_t height, uint32_t pitch, bool bottomUp, uint8_t fill)
        : memory(static_cast<size_t>(pitch) * height, fill) {
        record.bottomUp = bottomUp ? 1 : 0;
        record.width = width;
        record.height = height;
        record.pitch = pitch;
        // The record points into this object's own vector. Moving the object, as a return by value
        // may do, keeps that storage; a copy would still point at the original's pixels.
        record.pixels = memory.data();
    }
    uint8_t& At(int x, int imageRow) {
        // In a bottom-up buffer of height 8, image row 0 is memory row 7.
        const uint32_t row = record.bottomUp ? record.height - 1 - imageRow : imageRow;
        return memory[row * record.pitch + x];
    }
    std::vector<uint8_t> memory;
    GraphicsBuffer record{};
};

// Over 16 x 8 pixels this runs from 1 to 128 without repeats, so a misplaced pixel shows, and none
// equals the key 0xFF or the fill 0xEE.
uint8_t ImagePixel(int x, int y) { return static_cast<uint8_t>(1 + x + 16 * y); }

TestBuffer PictureBuffer(bool bottomUp, uint32_t pitch = 16) {
    TestBuffer buffer(16, 8, pitch, bottomUp, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) buffer.At(x, y) = ImagePixel(x, y);
    return buffer;
}

enum class Copy { Plain, Trans, Mask, Merge };

// Copies from (3, 2) to (5, 4), so a destination pixel comes from the source pixel two columns
// left and two rows up. A null third is passed on as a null buffer.
void RunCopy(Copy copy, TestBuffer& dest, const TestBuffer& src, const TestBuffer* third, int width,
             int height, uint32_t key) {
    const GraphicsBuffer* t = third ? &third->record : nullptr;
    switch (copy) {
        case Copy::Plain: QuorbBufferToBuffer(&dest.record, 5, 4, &src.record, 3, 2, width, height); break;
        case Copy::Trans:
            QuorbBufferToBufferTrans(&dest.record, 5, 4, &src.record, 3, 2, width, height, key);
            break;
        case Copy::Mask:
            QuorbBufferToBufferMask(&dest.record, 5, 4, &src.record, 3, 2, width, height, key, t);
            break;
        case Copy::Merge:
            QuorbBufferToBufferMerge(&dest.record, 5, 4, &src.record, 3, 2, width, height, key, t);
            break;
    }
}

// The source holds no key pixels, so Trans and Merge must give the same picture as Plain; only
// Mask leaves out a column.
TEST(BufferToBuffer, AllRowOrdersCopyThePictureUpright) {
    const Copy copies[] = {Copy::Plain, Copy::Trans, Copy::Mask, Copy::Merge};
    for (bool vectors : {false, true}) {
        VectorLoopSwitch mmx(vectors);
        for (Copy copy : copies)
            for (bool srcBottomUp : {false, true})
                for (bool destBottomUp : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "copy " << int(copy) << " src bottom-up "
                                                    << srcBottomUp << " dest bottom-up " << destBottomUp);
                    const TestBuffer src = PictureBuffer(srcBottomUp);
                    // Mask and back buffer: key pixels in column 3 of the source rectangle.
                    TestBuffer third(16, 8, 16, srcBottomUp, 0x11);
                    for (int y = 0; y < 8; ++y) third.At(6, y) = 0xFF;
                    TestBuffer dest(24, 12, 24, destBottomUp, 0xEE);
                    // Only the low byte of the key counts, so 0x1FF matches pixels of 0xFF.
                    RunCopy(copy, dest, src, &third, 10, 5, 0x1FF);
                    for (int y = 0; y < 12; ++y)
                        for (int x = 0; x < 24; ++x) {
                            const bool inside = x >= 5 && x < 15 && y >= 4 && y < 9;
                            uint8_t expected = 0xEE;
                            if (inside) {
                                const uint8_t s = ImagePixel(x - 2, y - 2);
                                expected = s;
                                // Source column 6 holds the mask's key pixels, so destination
                                // column 8 keeps its fill.
                                if (copy == Copy::Mask && x - 2 == 6) expected = 0xEE;
                            }
                            ASSERT_EQ(dest.At(x, y), expected) << x << "," << y;
                        }
                }
    }
}

// Source column 4 is column 1 of the rectangle and lands in destination column 6. Trans must keep
// the fill there, while Merge must show the 0x33 of the back buffer.
TEST(BufferToBuffer, KeyPixelsFollowTheirRules) {
    TestBuffer src = PictureBuffer(true);
    for (int y = 0; y < 8; ++y) src.At(4, y) = 0xFF;  // key pixels in rectangle column 1
    for (Copy copy : {Copy::Trans, Copy::Merge}) {
        TestBuffer dest(24, 12, 24, false, 0xEE);
        // Bottom-up like the source; a different row order would make Merge refuse the copy.
        TestBuffer backCopy(16, 8, 16, true, 0x33);
        RunCopy(copy, dest, src, &backCopy, 10, 5, 0x1FF);
        for (int y = 4; y < 9; ++y)
            EXPECT_EQ(dest.At(6, y), copy == Copy::Trans ? 0xEE : 0x33) << int(copy);
        EXPECT_EQ(dest.At(5, 4), ImagePixel(3, 2));
    }
}

TEST(BufferToBuffer, ThirdBufferMustShareTheSourceLayout) {
    const TestBuffer src = PictureBuffer(false);
    // Each entry differs from the source, which has pitch 16 and runs top-down, in just one
    // respect.
    const struct {
        uint32_t pitch;
        bool bottomUp;
    } mismatches[] = {{17, false}, {24, false}, {15, false}, {16, true}};
    for (Copy copy : {Copy::Mask, Copy::Merge}) {
        for (const auto& m : mismatches) {
            TestBuffer third(15, 8, m.pitch, m.bottomUp, 0x11);
            TestBuffer dest(24, 12, 24, false, 0xEE);
            // Neither the source nor the third buffer contains the key, so an accepted copy would
            // overwrite the fill. An unchanged destination therefore means that the call was
            // refused.
            RunCopy(copy, dest, src, &third, 10, 5, 0xFF);
            EXPECT_EQ(dest.memory, std::vector<uint8_t>(24 * 12, 0xEE)) << m.pitch;
        }
        TestBuffer dest(24, 12, 24, false, 0xEE);
        // A missing third buffer is refused in the same way.
        RunCopy(copy, dest, src, nullptr, 10, 5, 0xFF);
        EXPECT_EQ(dest.memory, std::vector<uint8_t>(24 * 12, 0xEE));
    }
}

TEST(BufferToBuffer, NullBuffersAndEmptyRectanglesDoNothing) {
    const TestBuffer src = PictureBuffer(false);
    const TestBuffer third = PictureBuffer(false);
    const int sizes[][2] = {{0, 5}, {10, 0}, {-1, 5}};
    for (Copy copy : {Copy::Plain, Copy::Trans, Copy::Mask, Copy::Merge})
        for (const auto& size : sizes) {
            TestBuffer dest(24, 12, 24, false, 0xEE);
            // Key 0 occurs in neither picture, so the size alone has to stop the copy.
            RunCopy(copy, dest, src, &third, size[0], size[1], 0);
            EXPECT_EQ(dest.memory, std::vector<uint8_t>(24 * 12, 0xEE));
        }
    TestBuffer dest(24, 12, 24, false, 0xEE);
    // With a null destination there is nothing to compare, and returning at all is the test. The
    // calls with a null source share one destination, checked once at the end.
    QuorbBufferToBuffer(nullptr, 0, 0, &src.record, 0, 0, 4, 4);
    QuorbBufferToBuffer(&dest.record, 0, 0, nullptr, 0, 0, 4, 4);
    QuorbBufferToBufferTrans(&dest.record, 0, 0, nullptr, 0, 0, 4, 4, 0);
    QuorbBufferToBufferMask(nullptr, 0, 0, &src.record, 0, 0, 4, 4, 0, &third.record);
    QuorbBufferToBufferMerge(&dest.record, 0, 0, nullptr, 0, 0, 4, 4, 0, &third.record);
    EXPECT_EQ(dest.memory, std::vector<uint8_t>(24 * 12, 0xEE));
}

}  // namespace
