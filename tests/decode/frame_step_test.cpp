#include <gtest/gtest.h>

#include <vector>

#include "blit/color_tables.h"
#include "decode/decoder_state.h"
#include "decode/frame_step.h"
#include "frame_fixture.h"

namespace {

// A handle whose record holds two bytes of palette-free padding, then the
// video chunk of one solid run.
TEST(FrameStep, BuildsTheColourTableMarksANewFrameAndDecodes) {
    std::vector<BlockRun> runs = {{SolidBlock, 1, 7, {}}};
    FrameCodec codec(runs);
    ASSERT_TRUE(codec.trees.built);
    std::vector<uint8_t> chunk = codec.Chunk(runs);
    std::vector<uint8_t> record(4 + chunk.size());
    std::copy(chunk.begin(), chunk.end(), record.begin() + 4);

    Quorb handle = MakeHandle(8, 4);
    handle.VideoTreesBlock = codec.trees.trees();
    handle.Record = record.data();
    handle.RecordSize = uint32_t(record.size());
    handle.VideoChunk = record.data() + 4;
    handle.Palette[7 * 3] = 0xF8;  // entry 7 pure red
    handle.PaletteChanged = 1;

    std::vector<uint8_t> buffer(16 * 4);
    DecodeHandleVideo(&handle);  // no destination: nothing happens
    EXPECT_EQ(handle.RectState, 0u);

    QuorbSetDestination(&handle, 0, 0, 16, 4, buffer.data(), QUORB_DEST_RGB16);
    DecodeHandleVideo(&handle);
    EXPECT_EQ(handle.RectState, 1u);
    EXPECT_EQ(handle.Color16Table[7], Pixel565(0xF8, 0, 0));
    EXPECT_EQ(DecoderColor16Table[7], Pixel565(0xF8, 0, 0));
    EXPECT_EQ(buffer[0] | buffer[1] << 8, Pixel565(0xF8, 0, 0));
    EXPECT_EQ(buffer[14] | buffer[15] << 8, Pixel565(0xF8, 0, 0));

    // Without PaletteChanged the table is left as it is.
    handle.PaletteChanged = 0;
    handle.Color16Table[7] = 0x1234;
    DecodeHandleVideo(&handle);
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 0x1234);
    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
}

}  // namespace
