/*
 * Opens graphics buffers of kinds 0 to 5 on configured headless screens and checks the size, row
 * order, colour range and colour table that each request ends up with. Configure has to run before
 * a buffer is opened, because the buffer takes its facts from the screen in force at that moment.
 * BufferHolder closes each buffer at the end of its scope, so a failed assertion leaks nothing.
 * The last tests leave buffers aside and check the driver table: lookup by name, refusal of null,
 * and the defaults that stand in for empty slots.
 */
#include <cstring>

#include "display/headless/headless_display.h"
#include "display/static_colors.h"
#include "display_fixture.h"

namespace {

class GraphicsBufferTest : public DisplayTest {};

// Full-screen kinds are offered only when the device reports the full-screen library, so the
// configuration sets that first. The size asked for is a minimum that the kind may enlarge:
// 320x200 becomes 204 rows for kind 1 but stays 200 for kind 2.
TEST_F(GraphicsBufferTest, FullScreenKinds) {
    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    Configure(config);
    BufferHolder kind1(OpenGraphicsBuffer(nullptr, 1, 320, 200, 0, 0));
    ASSERT_TRUE(kind1.buffer);
    EXPECT_EQ(kind1->height, 204u);  // the 320x240 mode's buffer keeps 204 rows
    EXPECT_EQ(kind1->bottomUp, 1u);
    EXPECT_EQ(kind1->fullScreen, 1u);
    EXPECT_EQ(kind1->paletteEntries, 256u);
    EXPECT_EQ(kind1->firstUsable, 0u);
    EXPECT_EQ(kind1->usableColors, 256u);
    EXPECT_EQ(kind1->changedRectMode, 1u);
    EXPECT_EQ(kind1->fullScreenActive, 1u);

    BufferHolder kind2(OpenGraphicsBuffer(nullptr, 2, 320, 200, 0, 0));
    ASSERT_TRUE(kind2.buffer);
    EXPECT_EQ(kind2->height, 200u);

    // Kind 3 gives the whole 320x200 screen even for a 256x128 request, because its pixels are the
    // display memory itself and not a separate block. That also makes it top-down, with a pitch
    // equal to the width.
    BufferHolder kind3(OpenGraphicsBuffer(nullptr, 3, 256, 128, 0, 0));
    ASSERT_TRUE(kind3.buffer);
    EXPECT_EQ(kind3->width, 320u);
    EXPECT_EQ(kind3->height, 200u);
    EXPECT_EQ(kind3->pitch, 320u);
    EXPECT_EQ(kind3->bottomUp, 0u);
    EXPECT_EQ(kind3->changedRectMode, 2u);
    EXPECT_EQ(kind3->pixels, RecordingDisplayDriver.DisplayMemory());
    ASSERT_TRUE(kind3->screenSave);

    // A width of 330 is refused with null and not rounded to a nearby mode.
    EXPECT_EQ(OpenGraphicsBuffer(nullptr, 2, 330, 200, 0, 0), nullptr);
}

TEST_F(GraphicsBufferTest, FullScreenWindowFailureFails) {
    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    // The library is reported as present, so this reaches the later failure, where the full-screen
    // window itself does not open. Both kinds must then return null and not a half-built buffer.
    config.fullScreenOpens = false;
    Configure(config);
    EXPECT_EQ(OpenGraphicsBuffer(nullptr, 1, 320, 240, 0, 0), nullptr);
    EXPECT_EQ(OpenGraphicsBuffer(nullptr, 3, 320, 200, 0, 0), nullptr);
}

// Where nothing maps the display memory the direct kind is not to be had;
// the others still are, and an automatic request takes no full-screen kind.
TEST_F(GraphicsBufferTest, DirectKindNeedsDisplayMemory) {
    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    config.displayMemory = false;
    Configure(config);
    EXPECT_EQ(OpenGraphicsBuffer(nullptr, 3, 320, 200, 0, 0), nullptr);
    BufferHolder kind2(OpenGraphicsBuffer(nullptr, 2, 320, 200, 0, 0));
    EXPECT_TRUE(kind2.buffer);
    BufferHolder automatic(OpenGraphicsBuffer(nullptr, 0, 320, 200, 0, 0));
    ASSERT_TRUE(automatic.buffer);
    EXPECT_EQ(automatic->kind, 5u);
}

// The usable range is half open, from firstUsable up to but not including usableEnd. With 20
// static colours it runs from 10 to 246, which leaves 246 - 10 = 236 entries. With no-static use
// only the two end entries stay reserved, which leaves 254. Screens deeper than 8 bits have no
// shared palette, so all 256 indices are free.
TEST_F(GraphicsBufferTest, PaletteRangesByScreen) {
    HeadlessConfig noStatic;
    noStatic.device.noStaticPalette = true;
    struct Case {
        const char* what;
        HeadlessConfig config;
        uint32_t request, entries, first, end, screenColors;
    } cases[] = {
        {"256 colours, 20 static", HeadlessConfig{}, 5, 256, 10, 246, 256},
        {"standard DIBs", HeadlessConfig{}, 4, 256, 10, 246, 256},
        {"no-static use", noStatic, 5, 256, 1, 255, 256},
        {"16 colours", WithDepth(4), 5, 16, 0, 16, 16},
        {"high colour", WithDepth(16), 5, 256, 0, 256, 65536},
        {"true colour", WithDepth(32), 4, 256, 0, 256, 1u << 24},
    };
    for (const Case& c : cases) {
        // The holder lives inside the loop body, so each buffer is closed before the next pass
        // configures another screen.
        Configure(c.config);
        BufferHolder buffer(OpenGraphicsBuffer(nullptr, c.request, 320, 240, 0, 0));
        ASSERT_TRUE(buffer.buffer) << c.what;
        EXPECT_EQ(buffer->kind, c.request) << c.what;
        EXPECT_EQ(buffer->paletteEntries, c.entries) << c.what;
        EXPECT_EQ(buffer->firstUsable, c.first) << c.what;
        EXPECT_EQ(buffer->usableEnd, c.end) << c.what;
        EXPECT_EQ(buffer->usableColors, c.end - c.first) << c.what;
        EXPECT_EQ(buffer->screenColors, c.screenColors) << c.what;
        EXPECT_EQ(buffer->paletteLayout, 6u) << c.what;
        EXPECT_EQ(buffer->rectCapacity, 150u) << c.what;
    }
}

// The two tables differ in shape: dibColors has four bytes per entry with blue first, the system
// palette three with red first. Indices 9 and 246 are the static entries that border the usable
// range, so an off-by-one copy shows up there.
TEST_F(GraphicsBufferTest, StartsWithTheSystemColoursOnPalettisedScreens) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    ASSERT_TRUE(buffer.buffer);
    HeadlessConfig standard;
    for (uint32_t i : {0u, 1u, 9u, 246u, 255u}) {
        EXPECT_EQ(buffer->dibColors[i * 4 + 2], standard.systemPalette[i * 3 + 0]) << i;
        EXPECT_EQ(buffer->dibColors[i * 4 + 1], standard.systemPalette[i * 3 + 1]) << i;
        EXPECT_EQ(buffer->dibColors[i * 4 + 0], standard.systemPalette[i * 3 + 2]) << i;
    }

    // A 16-bit screen has no system colours to copy, so the table starts as zeros.
    Configure(WithDepth(16));
    BufferHolder highColour(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    uint8_t zero[1024] = {};
    EXPECT_EQ(std::memcmp(highColour->dibColors, zero, sizeof zero), 0);
}

// On a system with DIB sections both kinds 4 and 5 store the top row first. Code that walks pixels
// must look at bottomUp, because the same kind number gives the other order on an older system.
TEST_F(GraphicsBufferTest, RowOrderFollowsTheSystem) {
    BufferHolder dibSection(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    EXPECT_EQ(dibSection->bottomUp, 0u);
    BufferHolder dibs(OpenGraphicsBuffer(nullptr, 4, 64, 64, 0, 0));
    EXPECT_EQ(dibs->bottomUp, 0u);

    // Without CreateDIBSection a request for kind 5 falls back to WinG. The buffer is then
    // bottom-up, as are the standard DIBs opened beside it.
    HeadlessConfig old;
    old.device.setDibColorTable = false;
    old.device.createDibSection = false;
    old.device.wing = true;
    Configure(old);
    BufferHolder wing(OpenGraphicsBuffer(nullptr, 5, 64, 64, 0, 0));
    EXPECT_EQ(wing->bottomUp, 1u);
    BufferHolder oldDibs(OpenGraphicsBuffer(nullptr, 4, 64, 64, 0, 0));
    EXPECT_EQ(oldDibs->bottomUp, 1u);
    char text[kDescriptionSize];
    EXPECT_STREQ(DescribeGraphicsBuffer(wing.buffer, text), "WinG");
}

// Rows are padded to a multiple of four bytes, so a width of 13 gives a pitch of 16. Marking the
// whole block with 0xEE first makes any write into the three padding bytes visible after the fill.
TEST_F(GraphicsBufferTest, PixelsStartClearAndFillStaysInsideRows) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 4, 13, 3, 0, 0));
    ASSERT_TRUE(buffer.buffer);
    ASSERT_EQ(buffer->pitch, 16u);
    std::memset(buffer->pixels, 0xEE, buffer->pitch * buffer->height);
    FillGraphicsBuffer(buffer.buffer, 7);
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(buffer->pixels[row * 16 + x], x < 13 ? 7 : 0xEE) << row << "," << x;
}

TEST_F(GraphicsBufferTest, DescriptionsAndRefusals) {
    BufferHolder buffer(OpenGraphicsBuffer(nullptr, 0, 320, 240, 0, 0));
    char text[kDescriptionSize];
    EXPECT_STREQ(DescribeGraphicsBuffer(buffer.buffer, text), "DIBSection");
    BufferHolder dibs(OpenGraphicsBuffer(nullptr, 4, 320, 240, 0, 0));
    EXPECT_STREQ(DescribeGraphicsBuffer(dibs.buffer, text), "Standard Windows DIBs");
    EXPECT_EQ(OpenGraphicsBuffer(nullptr, 4, 0, 240, 0, 0), nullptr);
    // 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits. The size has to be refused, or a
    // tiny block would pass for a huge buffer.
    EXPECT_EQ(OpenGraphicsBuffer(nullptr, 4, 0x10000, 0x10000, 0, 0), nullptr);
    // Closing null must be harmless: BufferHolder closes whatever it was given, including the null
    // of a failed open.
    CloseGraphicsBuffer(nullptr);
}

// Modes outside the accepted range are refused before the driver is called, which is why the
// record holds only 2 and 0. For a valid mode the driver's own result is handed back, as the
// refusing screen shows.
TEST_F(GraphicsBufferTest, DisplayResolution) {
    EXPECT_EQ(SetDisplayResolution(5), 0);
    EXPECT_EQ(SetDisplayResolution(-1), 0);
    EXPECT_EQ(SetDisplayResolution(2), 1);
    EXPECT_EQ(SetDisplayResolution(0), 1);
    EXPECT_EQ(HeadlessRecorded().resolutions, (std::vector<int32_t>{2, 0}));
    HeadlessConfig refusing;
    refusing.resolutionResult = 0;
    Configure(refusing);
    EXPECT_EQ(SetDisplayResolution(4), 0);
}

}  // namespace

namespace {

// Configuring the headless display makes a driver named "recording" current, which is a different
// name from the "headless" one found by lookup.
TEST(DisplayDrivers, ChosenByName) {
    EXPECT_EQ(FindDisplayDriver("headless"), &HeadlessDisplayDriver);
    EXPECT_EQ(FindDisplayDriver("no such back-end"), nullptr);
    EXPECT_FALSE(UseDisplayDriver(nullptr));
    ConfigureHeadlessDisplay(HeadlessConfig{});
    EXPECT_STREQ(CurrentDisplayDriver()->name, "recording");
}

// A back-end that leaves its optional slots null gets the defaults when it
// starts: nothing to stop, show or title, no display memory, the standard
// static colours, only the user's own mode and no other programs' windows.
TEST(DisplayDrivers, OptionalSlotsGetTheirDefaults) {
    // Starting from a copy of the recording driver keeps the required slots filled, so only the
    // optional ones below are put to the test.
    DisplayDriver bare = RecordingDisplayDriver;
    bare.name = "bare";
    bare.Stop = nullptr;
    bare.ShowWindow = nullptr;
    bare.SetWindowTitle = nullptr;
    bare.IdleBriefly = nullptr;
    bare.DisplayMemory = nullptr;
    bare.PresentFullScreen = nullptr;
    bare.DeletePalette = nullptr;
    bare.SendPaletteToFullScreen = nullptr;
    bare.ReadSystemPalette = nullptr;
    bare.SetResolution = nullptr;
    bare.IsWindow = nullptr;
    bare.WindowText = nullptr;
    bare.SendWindowMessage = nullptr;
    bare.SendCopyData = nullptr;
    bare.ShowMessageBox = nullptr;
    bare.FlushSystemPalette = nullptr;
    bare.SetWindowBuffer = nullptr;
    bare.WaitForInput = nullptr;
    ASSERT_TRUE(UseDisplayDriver(&bare));
    const DisplayDriver* calls = CurrentDisplayDriver();
    EXPECT_STREQ(calls->name, "bare");
    calls->ShowWindow(nullptr);
    calls->SetWindowTitle(nullptr, "title");
    calls->PresentFullScreen(nullptr);
    calls->DeletePalette(nullptr);
    calls->SendPaletteToFullScreen(nullptr);
    calls->IdleBriefly();
    calls->SetWindowBuffer(nullptr);
    calls->WaitForInput(5);
    EXPECT_EQ(calls->DisplayMemory(), nullptr);
    uint8_t palette[768], standard[768];
    calls->ReadSystemPalette(palette);
    StandardStaticColors(standard);
    EXPECT_EQ(std::memcmp(palette, standard, sizeof palette), 0);
    EXPECT_EQ(calls->SetResolution(0), 1);
    for (int32_t mode = 1; mode <= 4; ++mode) EXPECT_EQ(calls->SetResolution(mode), 0) << mode;
    int other = 0;
    EXPECT_FALSE(calls->IsWindow(&other));
    // The text starts non-empty so that an empty result proves the default wrote a terminator and
    // did not just return.
    char text[8] = "kept";
    calls->WindowText(&other, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(calls->SendWindowMessage(&other, 0x400, 1, 2), 0);
    EXPECT_EQ(calls->SendCopyData(&other, 0, 4660, 5, "text"), 0);
    // This slot and FlushSystemPalette stay null after the start, so callers must test them before
    // calling.
    EXPECT_EQ(calls->ShowMessageBox, nullptr) << "null keeps the messages' default sink";
    EXPECT_EQ(calls->FlushSystemPalette, nullptr);
    calls->Stop();
    // The driver above is a local variable, so the headless one is made current again before it
    // goes out of scope.
    ConfigureHeadlessDisplay(HeadlessConfig{});
}

}  // namespace
