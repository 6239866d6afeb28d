// Frames written with our own code stream, decoded by the frame decoder,
// then looked at through colour remapping and the changed rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "decode/changed_rects.h"
#include "decode/frame_step.h"
#include "decode/remap.h"
#include "quorb/quorb.h"
#include "tree_fixture.h"

namespace {

// The low two bits hold the kind of run, bits 2 to 7 the index of its length, and the high byte a
// solid run's colour. An index must stay below 64 or it would reach the colour byte. SolidRun(0,
// 5) gives 0x0503.
constexpr uint16_t SkipRun(uint32_t index) { return uint16_t(index << 2 | 2); }
constexpr uint16_t SolidRun(uint32_t index, uint8_t color) { return uint16_t(color << 8 | index << 2 | 3); }
constexpr uint16_t TwoColorRun(uint32_t index) { return uint16_t(index << 2); }

// Builds the four trees and, coded with them, the video chunk. Blocks have to be written in
// decoding order, since the chunk is a single bit stream.
struct VideoCode {
    TreeShape mask, color, full, type;
    TreeBlockFixture trees;
    BitWriter chunk;

    // The lists must name every value the test will write, because Put can find codes for these
    // alone. None may be empty: Balanced stops splitting at a single value.
    VideoCode(std::vector<int32_t> masks, std::vector<int32_t> colors, std::vector<int32_t> types)
        : mask(Balanced(masks)), color(Balanced(colors)), full(Balanced({0x0506, 0x0708})),
          type(Balanced(types)) {
        WordTreeLayout layouts[4] = {MakeWordTree(mask), MakeWordTree(color), MakeWordTree(full),
                                 MakeWordTree(type)};
        trees = MakeTrees(layouts);
    }
    // Looking up a value that has no leaf throws, so a forgotten value fails the test instead of
    // writing wrong bits.
    void Put(const TreeShape& tree, uint16_t value) { chunk.PutBits(Codes(tree).at(value)); }
    void Run(uint16_t typeWord) { Put(type, typeWord); }
    // The colour pair comes before the mask, the order in which the decoder reads them.
    void TwoColor(uint16_t colors, uint16_t maskBits) {
        Put(color, colors);
        Put(mask, maskBits);
    }
};

// A handle that decodes into an 8-bit top-down buffer of the frame's size.
struct DecodingHandle {
    std::unique_ptr<Quorb> handle = std::make_unique<Quorb>();
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> record;

    // The fill value 0xEE makes pixels the decoder never wrote stand out. The trees are borrowed
    // and must outlive this object.
    DecodingHandle(uint32_t width, uint32_t height, uint8_t* trees) : pixels(width * height, 0xEE) {
        handle->Width = width;
        handle->Height = height;
        handle->VideoTreesBlock = trees;
        QuorbSetDestination(handle.get(), 0, 0, int32_t(width), int32_t(height), pixels.data(), 0);
    }
    // Passing a null buffer releases the destination record; this runs before the members go,
    // while the pixels still exist.
    ~DecodingHandle() { QuorbSetDestination(handle.get(), 0, 0, 0, 0, nullptr, 0); }

    // The chunk is taken by value, so the padding stays out of the caller's stream and the same
    // chunk can be decoded again.
    void Decode(BitWriter chunk) {
        chunk.Pad(4);
        // The handle keeps plain pointers into these bytes, so they live in a member and not in
        // the local copy.
        record = chunk.bytes;
        handle->Record = record.data();
        handle->RecordSize = uint32_t(record.size());
        handle->VideoChunk = record.data();
        DecodeHandleVideo(handle.get());
    }
};

TEST(DecodedFrame, RemappedSolidAndTwoColourBlocks) {
    VideoCode code({0x00FF, 0xF0F0}, {0x0102, 0x0304}, {SolidRun(0, 5), TwoColorRun(0)});
    ASSERT_TRUE(code.trees.built);
    code.Run(SolidRun(0, 5));
    code.Run(TwoColorRun(0));
    code.TwoColor(0x0102, 0x00FF);

    DecodingHandle target(8, 4, code.trees.trees());
    ASSERT_NE(target.handle->Destination, nullptr);
    auto expectPixels = [&](uint8_t solid, uint8_t top, uint8_t bottom) {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                // The solid block fills columns 0 to 3; the two-colour block beside it changes
                // colour after row 1.
                uint8_t expected = x < 4 ? solid : (y < 2 ? top : bottom);
                EXPECT_EQ(target.pixels[y * 8 + x], expected) << "pixel " << x << ", " << y;
            }
    };

    target.Decode(code.chunk);
    // Mask bits 0-7 are the top two rows: the high colour there.
    expectPixels(5, 0x01, 0x02);

    std::vector<uint8_t> map(256);
    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(200 - i);
    // The colours are replaced inside the trees, so the unchanged chunk now decodes to mapped
    // ones: 5 becomes 195, 1 becomes 199 and 2 becomes 198.
    ApplyColorMap(code.trees.trees(), map.data());
    // Wiping the first picture proves that the second decode writes all the pixels itself.
    std::fill(target.pixels.begin(), target.pixels.end(), 0xEE);
    target.Decode(code.chunk);
    expectPixels(map[5], map[1], map[2]);
}

TEST(DecodedFrame, ChangedRectOfADecodedFrame) {
    // 320 x 240: skip 1216 blocks (groups 0-75), 32 solid blocks (groups 76
    // and 77), skip the remaining 3552.
    const uint16_t before[] = {SkipRun(62), SkipRun(59), SkipRun(58), SkipRun(4)};  // 1024 + 128 + 59 + 5
    const uint16_t after[] = {SkipRun(63), SkipRun(62), SkipRun(60),
                              SkipRun(59), SkipRun(58), SkipRun(36)};  // 2048 + 1024 + 256 + 128 + 59 + 37
    // Each run word used below is listed once, even those that occur both before and after the
    // solid run.
    std::vector<int32_t> types = {SkipRun(62), SkipRun(59), SkipRun(58), SkipRun(4), SkipRun(63),
                                  SkipRun(60), SkipRun(36), SolidRun(31, 7)};
    VideoCode code({0x00FF, 0xF0F0}, {0x0102, 0x0304}, types);
    ASSERT_TRUE(code.trees.built);
    for (uint16_t run : before) code.Run(run);
    code.Run(SolidRun(31, 7));
    for (uint16_t run : after) code.Run(run);

    DecodingHandle target(320, 240, code.trees.trees());
    ASSERT_NE(target.handle->Destination, nullptr);
    target.Decode(code.chunk);
    Quorb* handle = target.handle.get();
    EXPECT_EQ(handle->RectState, RectStateNewFrame);
    ASSERT_EQ(QuorbNextChangedRect(handle, ChangedRectsCompact), 1);
    EXPECT_EQ(handle->ChangedX, 64);
    EXPECT_EQ(handle->ChangedY, 60);
    EXPECT_EQ(handle->ChangedWidth, 128);
    EXPECT_EQ(handle->ChangedHeight, 4);
    EXPECT_EQ(QuorbNextChangedRect(handle, ChangedRectsCompact), 0);
    // The top left pixel of the first solid block, so the reported rectangle and the drawn pixels
    // agree.
    EXPECT_EQ(target.pixels[60 * 320 + 64], 7);
}

}  // namespace
