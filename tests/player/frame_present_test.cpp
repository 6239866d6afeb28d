// The frame's changed rectangles and the decoder's destination, through a
// scripted decoder on the recording display.
#include <memory>
#include <vector>

#include "devices/scripted_rects.h"
#include "display/display_fixture.h"
#include "player/decoder_calls.h"
#include "player/frame_present.h"

namespace {

class FramePresentTest : public DisplayTest {
protected:
    void TearDown() override {
        // The test swaps entries of the global call table; left in place, they would serve the
        // next test too.
        PlayerDecoder = RealDecoderCalls();
        DisplayTest::TearDown();
    }
    static const std::vector<HeadlessPresent>& Presents() { return HeadlessRecorded().presents; }
};

struct Destination {
    int32_t x, y, pitch, height;
    void* pixels;
    uint32_t format;
} gDestination;
// Has the signature of the table's entry, and keeps the arguments of the latest call for the test
// to compare.
void SetDestination(Quorb*, int32_t x, int32_t y, int32_t pitch, int32_t height, void* pixels, uint32_t format) {
    gDestination = {x, y, pitch, height, pixels, format};
}

TEST_F(FramePresentTest, ChangedRectanglesOfAFrameAndTheDecoderBinding) {
    PlayerDecoder.NextChangedRect = NextScriptedRect;
    PlayerDecoder.SetDestination = SetDestination;
    ASSERT_EQ(OpenPlayerWindow(320, 240, -1, -1, 0), 1);
    auto handle = std::make_unique<Quorb>();
    // One entry with three rectangles: they have to arrive as a single present that carries all
    // three, not as three presents.
    ScriptedChangedRects() = {{{0, 0, 64, 4}, {64, 60, 192, 64}, {8, 200, 24, 208}}};
    PresentChangedRects(handle.get());
    ASSERT_EQ(Presents().size(), 1u);
    EXPECT_EQ(Presents()[0].rects.size(), 3u);

    ScriptedChangedRects() = {};
    PresentChangedRects(handle.get());
    EXPECT_EQ(Presents().size(), 1u);  // nothing changed, nothing presented

    // The offsets 16 and 8 must come through unchanged, while pitch, height and pixels come from
    // the open window's buffer. A pitch of 320 for 320 pixels means one byte a pixel and no
    // padding.
    DecodeIntoGraphicsBuffer(handle.get(), 16, 8);
    EXPECT_EQ(gDestination.x, 16);
    EXPECT_EQ(gDestination.y, 8);
    EXPECT_EQ(gDestination.pitch, 320);
    EXPECT_EQ(gDestination.height, 240);
    EXPECT_EQ(gDestination.pixels, PlayerWindow.buffer->pixels);
    EXPECT_EQ(gDestination.format, 0u);
}
}  // namespace
