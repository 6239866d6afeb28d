/*
 * Drives OpenPlayerWindow, PlayerWindowProc, the key queue and ClosePlayerWindow against the
 * headless back-end. The state lives in the global PlayerWindow, which Configure resets, so tests
 * that change the screen do so before opening. Opening makes or keeps the window and then finds a
 * buffer for it, and closing lets go of both. Input is injected through the headless helpers and
 * read back with KeyWaiting and ReadKey.
 */
#include <cstring>

#include "display/key_codes.h"
#include "display_fixture.h"

namespace {

class PlayerWindowTest : public DisplayTest {};

// The frame sizes are totals for both sides. The dialog frame adds 8 and the thin border 2 in each
// direction, and a caption adds 19 rows: 8 + 19 = 27 and 2 + 19 = 21. Bit 0x200 takes the caption
// away, 0x4000 the dialog frame, and 0x8000 adds the thin border.
TEST_F(PlayerWindowTest, WindowStyleFromFlags) {
    struct Case {
        uint32_t flags;
        bool dialogFrame, caption, thinBorder;
        int32_t frameWidth, frameHeight;
    } cases[] = {
        {0, true, true, false, 8, 27},
        {0xC000, false, true, true, 2, 21},
        {0xC200, false, false, true, 2, 2},
        {0x200, true, false, false, 8, 8},
        {0x4200, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Configure(HeadlessConfig{});
        ASSERT_EQ(OpenPlayerWindow(320, 240, 10, 20, c.flags), 1) << c.flags;
        const HeadlessWindow* window = HeadlessPlayerWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->look.dialogFrame, c.dialogFrame) << c.flags;
        EXPECT_EQ(window->look.caption, c.caption) << c.flags;
        EXPECT_EQ(window->look.thinBorder, c.thinBorder) << c.flags;
        EXPECT_EQ(PlayerWindow.frameWidth, c.frameWidth) << c.flags;
        EXPECT_EQ(PlayerWindow.frameHeight, c.frameHeight) << c.flags;
        EXPECT_EQ(window->x, 10);
        EXPECT_EQ(window->y, 20);
        // The size asked for is that of the client area, so the outer window is larger by the
        // frame.
        EXPECT_EQ(window->width, 320 + c.frameWidth);
        EXPECT_EQ(window->height, 240 + c.frameHeight);
        EXPECT_TRUE(window->shown);
        EXPECT_STREQ(window->title.c_str(), "QuorbPlay");
        ClosePlayerWindow();
    }
}

TEST_F(PlayerWindowTest, CentresTheClientArea) {
    // A position of -1 asks for centring. The client area is what gets centred: (1024 - 320) / 2 =
    // 352 and (768 - 240) / 2 = 264. The window itself starts further left and up by its frame.
    ASSERT_EQ(OpenPlayerWindow(320, 240, -1, -1, 0), 1);
    const HeadlessWindow* window = HeadlessPlayerWindow();
    // 1024 x 768 screen: the client area starts at (352, 264).
    EXPECT_EQ(window->x + PlayerWindow.clientLeft, 352);
    EXPECT_EQ(window->y + PlayerWindow.clientTop, 264);
    EXPECT_EQ(CentredWindowPosition(1024, 2000, 4), -4);  // wider than the screen: client at 0
}

// The client's left edge, not the window's, goes to the nearest multiple of eight, and a tie such
// as 12 goes down. For x = 9 with a client offset of 4 the edge is at 13, moves to 16, and the
// window ends at 12.
TEST_F(PlayerWindowTest, SnapsTheClientAreaToMultiplesOfEight) {
    struct Case {
        int32_t x, clientLeft, snapped;
    } cases[] = {{13, 0, 16}, {12, 0, 8}, {9, 4, 12}, {8, 4, 4}, {-3, 0, 0}, {-6, 0, -8}, {100, 3, 101}};
    for (const Case& c : cases) EXPECT_EQ(SnapWindowX(c.x, c.clientLeft), c.snapped) << c.x << " " << c.clientLeft;

    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    ASSERT_EQ(PlayerWindow.clientLeft, 4);
    WindowEvent move{};
    move.type = WindowEventType::PositionChanging;
    move.x = 9;  // client at 13
    // The window procedure changes the event in place, and the changed x is the position the
    // window will take.
    PlayerWindowProc(&move);
    EXPECT_EQ(move.x + PlayerWindow.clientLeft, 16);
}

// The 65th code is dropped and the oldest 64 survive in order. It is raised by 100 so that it
// could not be mistaken for one of the letters if it had overwritten an entry.
TEST_F(PlayerWindowTest, KeyQueueHoldsSixtyFourCodes) {
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    for (uint32_t i = 0; i < 65; ++i) HeadlessTypeCharacter('A' + (i % 26) + (i >= 64 ? 100 : 0));
    ASSERT_EQ(KeyWaiting(), 1u);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(ReadKey(), 'A' + (i % 26)) << i;
    EXPECT_EQ(KeyWaiting(), 0u);
}

// A close request is only queued like a key; the window and its state remain until
// ClosePlayerWindow is called. Codes come out in the order of the events, and a key without a code
// takes no place in the queue.
TEST_F(PlayerWindowTest, CloseRequestQueuesACodeAndKeepsTheWindow) {
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    HeadlessRequestClose();
    HeadlessSystemKey(kVirtualKeyF1, true);
    HeadlessPressKey(65);  // no code
    ASSERT_EQ(KeyWaiting(), 1u);
    EXPECT_EQ(ReadKey(), kKeyCloseRequest);
    EXPECT_EQ(ReadKey(), 238u);
    EXPECT_EQ(KeyWaiting(), 0u);
    EXPECT_TRUE(HeadlessPlayerWindow());
    EXPECT_TRUE(PlayerWindow.window);
}

// The first buffer has 204 rows, so a 300x180 request fits in it and gets the same buffer back,
// while 240 rows need a new one. The fill with 5 shows what happened to the old picture: without
// kWindowKeepBuffer it is cleared and presented once, with the flag it is left alone.
TEST_F(PlayerWindowTest, ReusesAFittingFullScreenBuffer) {
    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    for (bool keep : {false, true}) {
        Configure(config);
        uint32_t flags = 22 | (keep ? kWindowKeepBuffer : 0);
        ASSERT_EQ(OpenPlayerWindow(320, 200, -1, -1, flags), 1);
        GraphicsBuffer* first = PlayerWindow.buffer;
        ASSERT_EQ(first->kind, 1u);
        EXPECT_FALSE(HeadlessPlayerWindow()->shown);  // the buffer owns the screen
        FillGraphicsBuffer(first, 5);
        size_t presents = HeadlessRecorded().presents.size();
        ASSERT_EQ(OpenPlayerWindow(300, 180, -1, -1, flags), 1);
        EXPECT_EQ(PlayerWindow.buffer, first);
        EXPECT_EQ(first->pixels[0], keep ? 5 : 0);
        EXPECT_EQ(HeadlessRecorded().presents.size(), presents + (keep ? 0 : 1));

        ASSERT_EQ(OpenPlayerWindow(320, 240, -1, -1, flags), 1);  // taller: a new buffer
        EXPECT_EQ(PlayerWindow.buffer->pixels[0], 0);
        ClosePlayerWindow();
    }
}

// Three failures are covered: the window does not open, the buffer fails for a window just made,
// and the buffer fails for a window that was there before. The second must take the new window
// down again; the third must not touch the old one.
TEST_F(PlayerWindowTest, FailuresUndoTheirWork) {
    HeadlessConfig noWindow;
    noWindow.windowOpens = false;
    Configure(noWindow);
    EXPECT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 0);
    EXPECT_FALSE(PlayerWindow.window);

    Configure(HeadlessConfig{});
    EXPECT_EQ(OpenPlayerWindow(330, 200, 0, 0, 23 | 0x100), 0);  // no full-screen library
    EXPECT_FALSE(PlayerWindow.window);
    EXPECT_FALSE(HeadlessPlayerWindow());

    // A window that exists keeps existing when the next buffer fails.
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    EXPECT_EQ(OpenPlayerWindow(64, 64, 0, 0, 22), 0);
    EXPECT_TRUE(HeadlessPlayerWindow());
}

// The closing facts are returned by value because the buffer they describe is gone by then. A
// second close finds nothing and reports no buffer.
TEST_F(PlayerWindowTest, CloseReportsTheBufferItLetGo) {
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    ClosedWindow closed = ClosePlayerWindow();
    EXPECT_FALSE(PlayerWindow.window);
    EXPECT_FALSE(PlayerWindow.buffer);
    EXPECT_FALSE(HeadlessPlayerWindow());
    EXPECT_TRUE(closed.hadBuffer);
    EXPECT_STREQ(closed.description, "DIBSection");
    EXPECT_EQ(closed.screenColors, 256u);
    EXPECT_FALSE(ClosePlayerWindow().hadBuffer);  // nothing left to close
}

// The back-end is told of each change, so that it does not go on holding a buffer that has been
// closed. A failed reopen therefore reports null even though the window stays.
TEST_F(PlayerWindowTest, TheBackEndHearsOfEveryBufferOfTheWindow) {
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    EXPECT_EQ(HeadlessRecorded().windowBuffer, PlayerWindow.buffer);
    ASSERT_EQ(OpenPlayerWindow(96, 64, 0, 0, 0), 1);  // a new buffer for the same window
    EXPECT_EQ(HeadlessRecorded().windowBuffer, PlayerWindow.buffer);
    EXPECT_EQ(OpenPlayerWindow(64, 64, 0, 0, 22), 0);  // no full-screen library: no buffer
    EXPECT_EQ(HeadlessRecorded().windowBuffer, nullptr);
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    ClosePlayerWindow();
    EXPECT_EQ(HeadlessRecorded().windowBuffer, nullptr);
}

TEST_F(PlayerWindowTest, ANewWindowTakesTheTitleAskedFor) {
    // The title is read while the window is being made, so it has to be set before opening.
    PlayerWindow.title = "Other";
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    ASSERT_TRUE(HeadlessPlayerWindow());
    EXPECT_EQ(HeadlessPlayerWindow()->title, "Other");
}

// A buffer shown in a window follows the focus of that window. A full-screen buffer goes by its
// own fullScreenActive instead, which starts from the screen's state and can change later. No
// buffer counts as no focus.
TEST_F(PlayerWindowTest, FocusOfWindowsAndFullScreenBuffers) {
    EXPECT_EQ(HasFocus(nullptr), 0u);
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    EXPECT_EQ(HasFocus(PlayerWindow.buffer), 1u);
    HeadlessSetFocus(false);
    EXPECT_EQ(HasFocus(PlayerWindow.buffer), 0u);
    ClosePlayerWindow();

    HeadlessConfig config;
    config.device.fullScreenLibrary = true;
    config.fullScreenActive = false;
    Configure(config);
    ASSERT_EQ(OpenPlayerWindow(320, 240, 0, 0, 22), 1);
    EXPECT_EQ(HasFocus(PlayerWindow.buffer), 0u);
    PlayerWindow.buffer->fullScreenActive = 1;
    EXPECT_EQ(HasFocus(PlayerWindow.buffer), 1u);
}

// The last four letters spell the low 16 bits of the instance, one letter per hex digit from the
// highest down, with A for 0. 0xFA9C has the digits 15, 10, 9 and 12, which gives PKJM. Higher
// bits are ignored, so 0x7FFF0000 gives AAAA.
TEST_F(PlayerWindowTest, ClassNameFromTheInstance) {
    // Nine letters and the terminator fill the array exactly.
    char name[10];
    PlayerWindowClassName(0x1234, name);
    EXPECT_STREQ(name, "ZOTDWBCDE");
    PlayerWindowClassName(0x7FFF0000, name);
    EXPECT_STREQ(name, "ZOTDWAAAA");
    PlayerWindowClassName(0xFA9C, name);
    EXPECT_STREQ(name, "ZOTDWPKJM");
}

}  // namespace
