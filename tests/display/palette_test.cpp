/*
 * Hands video palettes to SetBufferPalette and checks what reaches the buffer's colour table, the
 * palette object recorded by the headless driver and the next present. Which entries the video may
 * replace was fixed when the buffer was opened, so each test configures the screen first. The
 * expected colours are easy to follow because the test palette derives red and green from the
 * index.
 */
#include <array>
#include <cstring>

#include "display/palette.h"
#include "display/present.h"
#include "display_fixture.h"

namespace {

class PaletteTest : public DisplayTest {
protected:
    // A video palette of distinct colours, with chosen entries overridden.
    static void VideoPalette(uint8_t* rgb) {
        // Red equals the index, so no two entries match and a colour that lands in the wrong place
        // is noticed. Entry 200, for example, is 200, 55, 77.
        for (int i = 0; i < 256; ++i) {
            rgb[i * 3 + 0] = uint8_t(i);
            rgb[i * 3 + 1] = uint8_t(255 - i);
            rgb[i * 3 + 2] = 77;
        }
    }
    static void Set(uint8_t* rgb, int index, uint8_t r, uint8_t g, uint8_t b) {
        rgb[index * 3 + 0] = r;
        rgb[index * 3 + 1] = g;
        rgb[index * 3 + 2] = b;
    }
    // Returns red, green, blue, although the table stores blue first in four-byte entries.
    static std::array<int, 3> Color(const GraphicsBuffer* buffer, int index) {
        return {buffer->dibColors[index * 4 + 2], buffer->dibColors[index * 4 + 1], buffer->dibColors[index * 4 + 0]};
    }
};

// A video colour equal to one of the high static colours has its red moved by one step, so that
// the two stay distinct. White goes from 255 to 254, 127 to 126 and 128 to 129. The static colours
// are compared in rising order and the moved colour is used for the next comparison, which is how
// 4 becomes 5 at entry 247 and then 6 at entry 248.
TEST_F(PaletteTest, VideoColoursKeepClearOfHighStaticColours) {
    HeadlessConfig config;
    // These colours have to be in place before Configure, since the buffer copies the system
    // palette when it is opened.
    Set(config.systemPalette, 250, 127, 0, 0);
    Set(config.systemPalette, 251, 128, 0, 0);
    Set(config.systemPalette, 247, 4, 0, 0);
    Set(config.systemPalette, 248, 5, 0, 0);
    Configure(config);
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    ASSERT_EQ(buffer->firstUsable, 10u);
    uint8_t video[768];
    VideoPalette(video);
    Set(video, 100, 255, 255, 255);  // static 255 is white
    Set(video, 101, 0, 0, 0);        // equals low static 0, which is not compared
    Set(video, 102, 127, 0, 0);
    Set(video, 103, 128, 0, 0);
    Set(video, 104, 4, 0, 0);  // meets 247, becomes 5, then meets 248
    Set(video, 5, 1, 2, 3);    // a static index: ignored
    SetBufferPalette(buffer.buffer, video, 0);

    EXPECT_EQ(Color(buffer.buffer, 100), (std::array<int, 3>{254, 255, 255}));
    EXPECT_EQ(Color(buffer.buffer, 101), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Color(buffer.buffer, 102), (std::array<int, 3>{126, 0, 0}));
    EXPECT_EQ(Color(buffer.buffer, 103), (std::array<int, 3>{129, 0, 0}));
    EXPECT_EQ(Color(buffer.buffer, 104), (std::array<int, 3>{6, 0, 0}));
    EXPECT_EQ(Color(buffer.buffer, 5), (std::array<int, 3>{128, 0, 128}));  // still the system's
    EXPECT_EQ(Color(buffer.buffer, 200), (std::array<int, 3>{200, 55, 77}));
    EXPECT_EQ(buffer->hasContent, 1u);

    // The palette object: static entries as they were with flags 0, the
    // video's with the no-collapse flag.
    const uint8_t* entries = HeadlessRecorded().lastPalette;
    EXPECT_EQ(entries[5 * 4 + 3], 0);
    EXPECT_EQ(entries[255 * 4 + 3], 0);
    EXPECT_EQ(entries[100 * 4 + 0], 254);
    EXPECT_EQ(entries[100 * 4 + 3], kPaletteNoCollapse);
}

// The layout number tells SetBufferPalette the entry size and where each colour byte sits. Layout
// 1, for instance, has six-byte entries with the colours at offsets 0, 2 and 4.
TEST_F(PaletteTest, LayoutsReadTheSameColours) {
    struct Case {
        uint32_t layout, entrySize, red, green, blue;
    } cases[] = {
        {0, 3, 0, 1, 2}, {2, 3, 2, 1, 0}, {4, 4, 0, 1, 2}, {6, 4, 2, 1, 0}, {12, 4, 1, 2, 3}, {1, 6, 0, 2, 4},
    };
    for (const Case& c : cases) {
        Configure(HeadlessConfig{});
        BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
        // The 0xAA filler stays in the bytes a layout does not use, so reading from a wrong offset
        // gives a wrong colour. Entry 120 must come out as 120, 60, 40 in each layout.
        std::vector<uint8_t> palette(256 * c.entrySize, 0xAA);
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i * c.entrySize + c.red] = uint8_t(i);
            palette[i * c.entrySize + c.green] = uint8_t(i / 2);
            palette[i * c.entrySize + c.blue] = uint8_t(i / 3);
        }
        SetBufferPalette(buffer.buffer, palette.data(), c.layout);
        EXPECT_EQ(Color(buffer.buffer, 120), (std::array<int, 3>{120, 60, 40})) << c.layout;
    }
}

// With 16 colours the video's palette is not applied at all: the table stays as it was and no
// palette object is made. The buffer is still marked as having content.
TEST_F(PaletteTest, FewColourScreensKeepTheSystemColours) {
    Configure(WithDepth(4));
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    uint8_t before[1024];
    std::memcpy(before, buffer->dibColors, sizeof before);
    uint8_t video[768];
    VideoPalette(video);
    SetBufferPalette(buffer.buffer, video, 0);
    EXPECT_EQ(std::memcmp(before, buffer->dibColors, sizeof before), 0);
    EXPECT_EQ(HeadlessRecorded().palettesMade, 0u);
    EXPECT_EQ(buffer->hasContent, 1u);
}

// On a screen without a palette, pixels already drawn keep their old colours when the table
// changes. Setting a palette therefore raises redrawAll to have the picture drawn again.
TEST_F(PaletteTest, HighColourScreensRedrawEverythingAfterAPalette) {
    Configure(WithDepth(16));
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    uint8_t video[768];
    VideoPalette(video);
    SetBufferPalette(buffer.buffer, video, 0);
    EXPECT_EQ(buffer->redrawAll, 1u);
    EXPECT_EQ(Color(buffer.buffer, 0), (std::array<int, 3>{0, 255, 77}));  // every index is the video's
    // Only an 8x8 rectangle is asked for, but the pending flag widens it to the whole 64x64
    // buffer. The flag is then cleared, so the widening happens once.
    EXPECT_EQ(PresentGraphicsBuffer(buffer.buffer, nullptr, 0, 0, 8, 8, 8, 8), kPresentedWhole);
    ASSERT_EQ(HeadlessRecorded().presents.size(), 1u);
    const DrawRect& whole = HeadlessRecorded().presents[0].rects.at(0);
    EXPECT_EQ(whole.srcWidth, 64);
    EXPECT_EQ(whole.srcHeight, 64);
    EXPECT_EQ(buffer->redrawAll, 0u);
}

// Entries 0 and 255 stay black and white whatever the video holds there, and its own colours begin
// at 1 and end at 254.
TEST_F(PaletteTest, NoStaticUseStillReservesTheEndEntries) {
    HeadlessConfig config;
    config.device.noStaticPalette = true;
    Configure(config);
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    uint8_t video[768];
    VideoPalette(video);
    SetBufferPalette(buffer.buffer, video, 0);
    EXPECT_EQ(Color(buffer.buffer, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Color(buffer.buffer, 255), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(Color(buffer.buffer, 1), (std::array<int, 3>{1, 254, 77}));
    EXPECT_EQ(Color(buffer.buffer, 254), (std::array<int, 3>{254, 1, 77}));
}

// A full-screen buffer has no static colours to spare, so even index 0 is the video's. The colours
// go straight to the full screen, and no palette object is made for a window.
TEST_F(PaletteTest, FullScreenBuffersTakeAllColoursAndSendThem) {
    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    Configure(config);
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 1, 320, 240, 0, 0));
    uint8_t video[768];
    VideoPalette(video);
    SetBufferPalette(buffer.buffer, video, 0);
    EXPECT_EQ(Color(buffer.buffer, 0), (std::array<int, 3>{0, 255, 77}));
    EXPECT_EQ(HeadlessRecorded().fullScreenPalettes, 1u);
    EXPECT_EQ(HeadlessRecorded().palettesMade, 0u);
}

}  // namespace
