/*
 * Sends rectangles of a graphics buffer to a headless display and checks the presents it records,
 * the buffer's own fields or the client pixels that result. A rectangle normally goes out as soon
 * as it is requested; between BeginChangedRects and EndChangedRects requests collect in a queue,
 * which the end call sends as one present. The record grows as a test runs, so later checks count
 * from what is already there.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "display/present.h"
#include "platform/aligned_memory.h"
#include "display_fixture.h"

namespace {

class PresentTest : public DisplayTest {
protected:
    static const std::vector<HeadlessPresent>& Presents() { return HeadlessRecorded().presents; }
};

TEST_F(PresentTest, ABatchGoesOutAsOnePresent) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 320, 240, 0, 0));
    BeginChangedRects(buffer.buffer);
    EXPECT_EQ(PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 0, 0, 64, 4), 0u);
    EXPECT_EQ(PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 64, 60, 128, 4), 0u);
    EXPECT_EQ(PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 0, 0, 0, 0), 0u);  // a palette-only frame
    EXPECT_EQ(PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 8, 200, 16, 8), 0u);
    EXPECT_TRUE(Presents().empty());
    EndChangedRects(buffer.buffer);
    ASSERT_EQ(Presents().size(), 1u);
    const auto& rects = Presents()[0].rects;
    ASSERT_EQ(rects.size(), 3u);  // the empty rectangle draws nothing
    EXPECT_EQ(rects[1].srcX, 64);
    EXPECT_EQ(rects[1].srcY, 60);
    EXPECT_EQ(rects[1].srcWidth, 128);
    // Index 2 is the fourth request: the empty third one took no place in the list.
    EXPECT_EQ(rects[2].destY, 200);
    // Ending the batch also leaves batch mode, so a later request would go out directly.
    EXPECT_EQ(buffer->rectMode, kRectsAtOnce);
    EXPECT_EQ(buffer->hasContent, 1u);
}

TEST_F(PresentTest, AnEmptyBatchPresentsNothing) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 320, 240, 0, 0));
    BeginChangedRects(buffer.buffer);
    EndChangedRects(buffer.buffer);
    EXPECT_TRUE(Presents().empty());
    EXPECT_EQ(buffer->hasContent, 0u);
}

TEST_F(PresentTest, RequestsBeyondTheQueueGoOutAtOnce) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 100, 50, 0, 0));
    ASSERT_EQ(buffer->rectCapacity, 16u);
    BeginChangedRects(buffer.buffer);
    // Requests 0 to 15 fill the queue. 16 and 17 find it full and are shown before the queued
    // ones, so batch order is not kept across an overflow.
    for (int i = 0; i < 18; ++i) PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, i, 0, 1, 1);
    ASSERT_EQ(Presents().size(), 2u);  // the 17th and 18th, one at a time
    EXPECT_EQ(Presents()[0].rects.at(0).srcX, 16);
    EXPECT_EQ(Presents()[1].rects.at(0).srcX, 17);
    EndChangedRects(buffer.buffer);
    ASSERT_EQ(Presents().size(), 3u);
    EXPECT_EQ(Presents()[2].rects.size(), 16u);
    EXPECT_EQ(Presents()[2].rects[15].srcX, 15);
}

TEST_F(PresentTest, WithoutQueueMemoryEveryRectangleGoesOutAtOnce) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 100, 50, 0, 0));
    // The failure is switched on only around BeginChangedRects, after the buffer has its own
    // memory. The batch then never starts, and EndChangedRects has nothing to add to the two
    // presents.
    FailAllocationAfter(0);
    BeginChangedRects(buffer.buffer);
    FailAllocationAfter(-1);
    EXPECT_EQ(buffer->rectMode, kRectsAtOnce);
    PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 0, 0, 4, 4);
    PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 4, 0, 4, 4);
    EndChangedRects(buffer.buffer);
    EXPECT_EQ(Presents().size(), 2u);
}

TEST_F(PresentTest, StretchedDrawingScalesEachRectangle) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 4, 320, 240, 640, 480));
    ASSERT_EQ(buffer->stretched, 1u);
    PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 10, 20, 30, 40);
    const DrawRect& d = Presents().at(0).rects.at(0);
    EXPECT_EQ(d.destX, 20);
    EXPECT_EQ(d.destY, 40);
    EXPECT_EQ(d.destWidth, 60);
    EXPECT_EQ(d.destHeight, 80);
    // Counted from the bottom of the image: 240 rows - 20 above - 40 drawn = 180.
    EXPECT_EQ(d.dibSourceY, 180);

    // The offset 5, 7 is in screen pixels and is added after doubling: 5 + 2 * 3 = 11 and 7 + 2 *
    // 3 = 13.
    DrawRect odd = DrawRectFor(buffer.buffer, 5, 7, PresentRect{0, 0, 3, 3, 5, 5});
    EXPECT_EQ(odd.destX, 11);
    EXPECT_EQ(odd.destY, 13);
    EXPECT_EQ(odd.destWidth, 10);
}

TEST_F(PresentTest, RectanglesStayInsideTheBuffer) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 32, 0, 0));
    // Requests are cut to 64 by 32. The first keeps 64 - 60 = 4 columns and 32 - 28 = 4 rows; the
    // second loses 8 columns and 4 rows before the origin. In the fourth, x + w exceeds a signed
    // 32-bit integer and must not wrap into range.
    struct Case {
        PresentRect request;
        bool drawn;
        int32_t x, y, w, h;
    } cases[] = {
        {{0, 0, 60, 28, 16, 16}, true, 60, 28, 4, 4},
        {{0, 0, -8, -4, 16, 8}, true, 0, 0, 8, 4},
        {{0, 0, 64, 0, 8, 8}, false, 0, 0, 0, 0},
        {{0, 0, 0x7FFFFFF0, 0, 0x7FFFFFF0, 8}, false, 0, 0, 0, 0},
        {{0, 0, 0, 0, -5, 8}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        size_t before = Presents().size();
        const PresentRect& r = c.request;
        PresentGraphicsBuffer(buffer.buffer, nullptr, r.destX, r.destY, r.srcX, r.srcY, r.w, r.h);
        if (!c.drawn) {
            EXPECT_EQ(Presents().size(), before) << r.srcX;
            continue;
        }
        ASSERT_EQ(Presents().size(), before + 1) << r.srcX;
        const DrawRect& d = Presents().back().rects.at(0);
        EXPECT_EQ(d.srcX, c.x);
        EXPECT_EQ(d.srcY, c.y);
        EXPECT_EQ(d.srcWidth, c.w);
        EXPECT_EQ(d.srcHeight, c.h);
    }
}

TEST_F(PresentTest, WhatIsPresentedReachesTheScreen) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 4, 16, 8, 32, 16));
    buffer->pixels[3 * buffer->pitch + 5] = 42;  // image row 3, top-down buffer
    PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 0, 0, 16, 8);
    const HeadlessRecord& screen = HeadlessRecorded();
    ASSERT_EQ(screen.clientWidth, 32u);
    // Doubling turns pixel (5, 3) into columns 10 and 11 of rows 6 and 7; column 12 already
    // belongs to its neighbour.
    EXPECT_EQ(screen.client[6 * 32 + 10], 42);
    EXPECT_EQ(screen.client[7 * 32 + 11], 42);
    EXPECT_EQ(screen.client[6 * 32 + 12], 0);
}

TEST_F(PresentTest, FullScreenKinds) {
    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    Configure(config);
    BufferHolder sent(OpenGraphicsBuffer(nullptr, 2, 320, 200, 0, 0));
    // Kind 2 presents the whole screen even for an 8 by 8 request, while kind 3 returns 0 and
    // records no present.
    EXPECT_EQ(PresentGraphicsBuffer(sent.buffer, nullptr, 0, 0, 0, 0, 8, 8), kPresentedWhole);
    ASSERT_EQ(Presents().size(), 1u);
    EXPECT_TRUE(Presents()[0].fullScreen);
    BufferHolder direct(OpenGraphicsBuffer(nullptr, 3, 320, 200, 0, 0));
    EXPECT_EQ(PresentGraphicsBuffer(direct.buffer, nullptr, 0, 0, 0, 0, 8, 8), 0u);
    EXPECT_EQ(Presents().size(), 1u);
}

TEST_F(PresentTest, SoundProgressBar) {
    ASSERT_EQ(OpenPlayerWindow(160, 1, -1, -1, 24), 1);
    auto handle = std::make_unique<Quorb>();
    handle->Frames = 4;
    struct Case {
        // Filled pixels are frame * 160 / 4 + 1, limited to the width: frame 1 gives 41, and frame
        // 9, past the end, gives 160 and not 361.
        uint32_t frame, filled;
    } cases[] = {{0, 1}, {1, 41}, {3, 121}, {9, 160}};
    for (const Case& c : cases) {
        handle->FrameNumber = c.frame;
        PresentSoundProgress(handle.get());
        const HeadlessRecord& screen = HeadlessRecorded();
        ASSERT_EQ(screen.client.size(), 160u);
        for (uint32_t x = 0; x < 160; ++x) ASSERT_EQ(screen.client[x], x < c.filled ? 9 : 0) << c.frame << " " << x;
    }
}

}  // namespace
