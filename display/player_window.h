// The player's one window: opening and placing it with its graphics
// buffer, its key queue, the message pump the play loop runs, and closing.
#pragma once

#include <cstdint>

#include "display/graphics_buffer.h"
#include "display/graphics_buffer_ops.h"
#include "display/window_event.h"

constexpr uint32_t kKeyQueueSize = 64;

// Window flags (the display flags of the command line).
constexpr uint32_t kWindowNoCaption = 0x200;
constexpr uint32_t kWindowKeepBuffer = 0x1000;
constexpr uint32_t kWindowNoDialogFrame = 0x4000;
constexpr uint32_t kWindowThinBorder = 0x8000;

// Size the window is created at before it is fitted to the video.
constexpr int32_t kInitialWindowWidth = 320;
constexpr int32_t kInitialWindowHeight = 240;

struct PlayerWindowState {
    void* window = nullptr;  // cleared when the pump sees the window go
    GraphicsBuffer* buffer = nullptr;
    bool classRegistered = false;
    char className[10] = "ZOTDW0000";
    int32_t frameWidth = 0, frameHeight = 0;  // window size minus client size
    int32_t clientLeft = 0, clientTop = 0;    // client corner inside the window
    uint8_t keys[kKeyQueueSize] = {};
    uint8_t keyCount = 0;
    uint32_t flags = 0;
    int32_t placeX = -1, placeY = -1;  // where the last open asked for
    bool quitPosted = false;
    // Set by the player before the first open.
    void* instance = nullptr;
    void* parent = nullptr;  // the controller's window
    const char* title = "QuorbPlay";  // the caption a new window gets
    uint32_t displayWidthOption = 0, displayHeightOption = 0;
};
extern PlayerWindowState PlayerWindow;

// 1 when the window and its buffer are ready. x, y of -1 centre the client
// area on the screen.
uint8_t OpenPlayerWindow(uint32_t width, uint32_t height, int32_t x, int32_t y, uint32_t flags);
void PlacePlayerWindow(int32_t x, int32_t y, uint32_t clientWidth, uint32_t clientHeight);
// What the summary report keeps of the buffer a close let go.
struct ClosedWindow {
    bool hadBuffer = false;
    uint32_t screenColors = 0;
    char description[kDescriptionSize] = {};  // DescribeGraphicsBuffer's text
};
ClosedWindow ClosePlayerWindow();
// Answers one window message; the result the window system gets.
intptr_t PlayerWindowProc(WindowEvent* event);
void PaintPlayerWindow();
void PumpMessages();
// 1 when a key code is waiting (after pumping).
uint32_t KeyWaiting();
// The oldest key code; waits for one, so ask KeyWaiting first.
uint32_t ReadKey();
// Nonzero when the player has the input focus.
uint32_t HasFocus(const GraphicsBuffer* buffer);
void SetPlayerWindowTitle(const char* title);
// Gives the processor up briefly, as the back-end does it.
void IdleBriefly();
// Sleeps until input arrives or the time has passed, as the back-end does it.
void WaitForInput(uint32_t milliseconds);

// The window x that puts the client area's left edge on a multiple of 8.
int32_t SnapWindowX(int32_t x, int32_t clientLeft);
// The window position (x or y) that centres a client area of this size.
int32_t CentredWindowPosition(int32_t screenSize, uint32_t clientSize, int32_t clientOffset);
// "ZOTDW" and four letters 'A' + each hex digit of the instance's low 16 bits.
void PlayerWindowClassName(uintptr_t instance, char* name);
// Back to a fresh process (tests).
void ResetPlayerWindow();
