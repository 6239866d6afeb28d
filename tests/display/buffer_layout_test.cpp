/*
 * Checks the rules that lay out a graphics buffer: its pitch and rectangle queue, what the
 * screen's depth implies, which kind of buffer a request gets, and how window flags become a
 * request. Most tests run a table of cases through one function and print the case when it fails.
 * Only plain values and DisplayDevice descriptions go in, so no window is opened.
 */
#include <gtest/gtest.h>

#include "display/buffer_layout.h"
#include "display/graphics_buffer.h"

namespace {

// The pitch is the width rounded up to a multiple of 8, so 100 gives 104 and 320 stays. The queue
// grows with the area, from 150 at 320x240 to 600 at four times that, but 100x50 and 1x1 both get
// 16.
TEST(BufferLayout, PitchAndQueueCapacity) {
    struct Case {
        uint32_t width, height, pitch, capacity;
    } cases[] = {
        {320, 240, 320, 150}, {100, 50, 104, 16}, {1, 1, 8, 16}, {330, 200, 336, 125}, {640, 480, 640, 600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BufferPitch(c.width), c.pitch) << c.width;
        EXPECT_EQ(RectQueueCapacity(c.width, c.height), c.capacity) << c.width << "x" << c.height;
    }
}

// Static colours count only at 8 bits. There noStaticPalette lowers the reserved entries at each
// end from 10 to 1 while staticPerEnd stays 10. A 32-bit screen has the same 1 << 24 colours as a
// 24-bit one.
TEST(BufferLayout, ScreenFacts) {
    struct Case {
        uint32_t bits;
        bool noStatic;
        uint32_t colors, paletteSize, staticPerEnd, reserved;
    } cases[] = {
        {8, false, 256, 256, 10, 10},         {8, true, 256, 256, 10, 1},
        {4, false, 16, 16, 0, 0},             {16, false, 65536, 256, 0, 0},
        {24, false, 1u << 24, 256, 0, 0},     {32, false, 1u << 24, 256, 0, 0},
    };
    for (const Case& c : cases) {
        DisplayDevice device;
        device.bitsPerPixel = c.bits;
        device.noStaticPalette = c.noStatic;
        ScreenFacts facts = ScreenFactsFor(device);
        EXPECT_EQ(facts.screenColors, c.colors) << c.bits;
        EXPECT_EQ(facts.paletteSize, c.paletteSize) << c.bits;
        EXPECT_EQ(facts.staticPerEnd, c.staticPerEnd) << c.bits;
        EXPECT_EQ(facts.reservedPerEnd, c.reserved) << c.bits;
    }
}

// The fields not set here keep the defaults of DisplayDevice; KindChoice copies this device and
// switches single abilities off or on.
DisplayDevice FullDevice() {
    DisplayDevice device;
    device.fullScreenLibrary = true;
    device.directSurface = true;
    return device;
}

// A display size of 0 by 0 means unstretched. 480x360 is 1.5 times 320x240 and still regular,
// while 416x312 is 1.3 times and irregular; both lose the direct surface, which doubling keeps. An
// explicit full-screen request that does not fit fails, whereas request 0 falls back to another
// kind, as at 330 wide.
TEST(BufferLayout, KindChoice) {
    DisplayDevice full = FullDevice();
    DisplayDevice noDib = full;
    noDib.setDibColorTable = false;
    DisplayDevice noDibNoWing = noDib;
    noDibNoWing.wing = false;
    DisplayDevice withWing = noDib;
    withWing.wing = true;
    DisplayDevice noFullScreen = full;
    noFullScreen.fullScreenLibrary = false;
    struct Case {
        const char* what;
        uint32_t request, width, height, displayWidth, displayHeight;
        const DisplayDevice* device;
        uint32_t screenColors;
        bool ok;
        uint32_t kind;
        bool directDraw, irregular;
    } cases[] = {
        {"automatic", 0, 320, 240, 0, 0, &full, 256, true, 5, true, false},
        {"automatic without DIB sections or WinG", 0, 320, 240, 0, 0, &noDibNoWing, 256, true, 4, false, false},
        {"WinG instead of DIB sections", 5, 320, 240, 0, 0, &withWing, 256, true, 5, false, false},
        {"kind 5 not to be had", 5, 320, 240, 0, 0, &noDibNoWing, 256, false, 0, false, false},
        {"320x240 full screen", 1, 320, 240, 0, 0, &full, 256, true, 1, false, false},
        {"full screen too tall", 2, 320, 240, 0, 0, &full, 256, false, 0, false, false},
        {"kind 2 at 330 wide fails", 2, 330, 200, 0, 0, &full, 256, false, 0, false, false},
        {"automatic at 330 wide", 0, 330, 200, 0, 0, &full, 256, true, 5, true, false},
        {"full screen stretched", 1, 320, 200, 640, 400, &full, 256, false, 0, false, false},
        {"full screen without its library", 3, 320, 200, 0, 0, &noFullScreen, 256, false, 0, false, false},
        {"doubled keeps DirectDraw", 5, 320, 240, 640, 480, &full, 256, true, 5, true, false},
        {"1.5 times: regular, no DirectDraw", 5, 320, 240, 480, 360, &full, 256, true, 5, false, false},
        {"1.3 times: irregular", 5, 320, 240, 416, 312, &full, 256, true, 5, false, true},
        {"no DirectDraw asked", 0x85, 320, 240, 0, 0, &full, 256, true, 5, false, false},
        {"16 colours", 5, 320, 240, 0, 0, &full, 16, true, 5, false, false},
        {"high colour", 5, 320, 240, 0, 0, &full, 65536, true, 5, true, false},
        {"true colour", 5, 320, 240, 0, 0, &full, 1u << 24, true, 5, false, false},
        {"unknown kind", 9, 320, 240, 0, 0, &full, 256, false, 0, false, false},
    };
    for (const Case& c : cases) {
        KindChoice choice{};
        bool ok = ChooseBufferKind(c.request, c.width, c.height, c.displayWidth, c.displayHeight, *c.device,
                                   &choice);
        // An assertion, so a wrong result ends the test before a choice that was never made is
        // compared. After an expected failure the choice is not looked at.
        ASSERT_EQ(ok, c.ok) << c.what;
        if (!ok) continue;
        EXPECT_EQ(choice.kind, c.kind) << c.what;
        // What a back-end with a direct surface makes of the buffer it opens.
        uint32_t displayWidth = c.displayWidth ? c.displayWidth : c.width;
        uint32_t displayHeight = c.displayHeight ? c.displayHeight : c.height;
        // The choice does not say whether the surface is direct, so the test works it out. Kind 5
        // alone is not enough: WinG has that number too, and setDibColorTable tells them apart.
        bool direct = choice.kind == kKindDibSection && c.device->setDibColorTable && c.device->directSurface &&
                      DirectPresentSuits(c.request, c.width, c.height, displayWidth, displayHeight, c.screenColors);
        EXPECT_EQ(direct, c.directDraw) << c.what;
        EXPECT_EQ(choice.irregular, c.irregular) << c.what;
    }
}

TEST(BufferLayout, ChangedRectModes) {
    EXPECT_EQ(ChangedRectModeFor(kKindFullScreenDirect, false), 2u);
    EXPECT_EQ(ChangedRectModeFor(kKindFullScreen240, false), 1u);
    EXPECT_EQ(ChangedRectModeFor(kKindFullScreen200, false), 1u);
    EXPECT_EQ(ChangedRectModeFor(kKindStandardDib, false), 1u);
    EXPECT_EQ(ChangedRectModeFor(kKindDibSection, false), 0u);
    EXPECT_EQ(ChangedRectModeFor(kKindDibSection, true), 1u);
}

// The low flags pick the kind, and 0x100 matters only beside 23, turning request 3 into 2. The
// flags 0x20, 0x40 and 0x80 move up two bits, so 25 | 0x20 becomes 0x80 | 5 = 0x85, and all three
// alone give 0x380.
TEST(BufferLayout, WindowFlagsToRequest) {
    struct Case {
        uint32_t flags, request;
    } cases[] = {
        {0, 0},        {22, 1},         {23, 3},          {23 | 0x100, 2},   {24, 4},
        {25, 5},       {26, 0},         {21, 0},          {25 | 0x20, 0x85}, {0x40, 0x100},
        {24 | 0x80, 0x204}, {0x20 | 0x40 | 0x80, 0x380}, {0x100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(BufferRequestForWindowFlags(c.flags), c.request) << c.flags;
}

// The second argument decides between the two names of kind 5.
TEST(BufferLayout, KindNames) {
    EXPECT_STREQ(BufferKindName(0, true), "Automatic");
    EXPECT_STREQ(BufferKindName(1, true), "Full screen 320x240");
    EXPECT_STREQ(BufferKindName(2, true), "Full screen 320x200");
    EXPECT_STREQ(BufferKindName(3, true), "Full screen 320x200 direct");
    EXPECT_STREQ(BufferKindName(4, true), "Standard Windows DIBs");
    EXPECT_STREQ(BufferKindName(5, true), "DIBSection");
    EXPECT_STREQ(BufferKindName(5, false), "WinG");
}

}  // namespace
