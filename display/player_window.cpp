/*
 * Keeps one window and its graphics buffer in a shared global state and reaches the window system
 * through the display driver. Opening makes the window, measures its frame, then opens the buffer
 * and sizes the window to it; a second open keeps the window and changes the buffer if needed.
 * Pumping hands driver events to the window procedure, which paints, snaps moves or queues keys
 * for the key readers to take. A destroyed window is noticed in two steps: the procedure sets a
 * flag, and the pump then clears the window pointer.
 */
#include "display/player_window.h"

#include <cstring>

#include "display/buffer_layout.h"
#include "display/display_driver.h"
#include "display/graphics_buffer_ops.h"
#include "display/key_codes.h"
#include "display/present.h"

PlayerWindowState PlayerWindow;

namespace {

void QueueKey(uint32_t code) {
    // A full queue drops the new key and keeps the older ones; codes are stored as one byte.
    if (PlayerWindow.keyCount < kKeyQueueSize) PlayerWindow.keys[PlayerWindow.keyCount++] = uint8_t(code);
}

void PlaceAndShow(bool show) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    PlacePlayerWindow(PlayerWindow.placeX, PlayerWindow.placeY, buffer->displayWidth, buffer->displayHeight);
    if (show) ActiveDisplay.driver->ShowWindow(PlayerWindow.window);
}

GraphicsBuffer* OpenBufferFor(uint32_t width, uint32_t height) {
    return OpenGraphicsBuffer(PlayerWindow.window, BufferRequestForWindowFlags(PlayerWindow.flags), width,
                              height, PlayerWindow.displayWidthOption, PlayerWindow.displayHeightOption);
}

void ForgetWindow() { PlayerWindow.window = nullptr; }

// The window's buffer changes only here, so that the back-end always knows it.
void UseBuffer(GraphicsBuffer* buffer) {
    PlayerWindow.buffer = buffer;
    if (ActiveDisplay.driver) ActiveDisplay.driver->SetWindowBuffer(buffer);
}

// The back-end lets go of the buffer before it closes.
void CloseWindowBuffer() {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    UseBuffer(nullptr);
    CloseGraphicsBuffer(buffer);
}

}  // namespace

int32_t SnapWindowX(int32_t x, int32_t clientLeft) {
    // Adding 3 before the mask rounds to the nearest multiple of 8, a remainder of 4 going down.
    // With x 10 and clientLeft 4, 17 masks to 16 and the result is 12, so the client lands on 16.
    return int32_t(uint32_t(x + clientLeft + 3) & ~7u) - clientLeft;
}

int32_t CentredWindowPosition(int32_t screenSize, uint32_t clientSize, int32_t clientOffset) {
    int32_t free = screenSize - int32_t(clientSize);
    // A video wider than the screen keeps its left edge on screen.
    if (free < 0) free = 0;
    return free / 2 - clientOffset;
}

void PlayerWindowClassName(uintptr_t instance, char* name) {
    // Copies the terminator too, so name needs room for 10 bytes. An instance ending in 0x1A2B
    // gives ZOTDWBKCL.
    std::memcpy(name, "ZOTDW0000", 10);
    uint32_t low = uint32_t(instance) & 0xFFFF;
    for (int i = 0; i < 4; ++i) name[5 + i] = char('A' + ((low >> (12 - 4 * i)) & 0xF));
}

void PlacePlayerWindow(int32_t x, int32_t y, uint32_t clientWidth, uint32_t clientHeight) {
    if (!PlayerWindow.window) return;
    const DisplayDevice& device = ActiveDisplay.device;
    if (x == -1) x = CentredWindowPosition(device.screenWidth, clientWidth, PlayerWindow.clientLeft);
    if (y == -1) y = CentredWindowPosition(device.screenHeight, clientHeight, PlayerWindow.clientTop);
    ActiveDisplay.driver->MoveWindow(PlayerWindow.window, x, y, int32_t(clientWidth) + PlayerWindow.frameWidth,
                               int32_t(clientHeight) + PlayerWindow.frameHeight);
}

uint8_t OpenPlayerWindow(uint32_t width, uint32_t height, int32_t x, int32_t y, uint32_t flags) {
    const DisplayDriver* driver = CurrentDisplayDriver();
    PlayerWindow.flags = flags;
    PlayerWindow.placeX = x;
    PlayerWindow.placeY = y;
    if (PlayerWindow.window) {
        GraphicsBuffer* buffer = PlayerWindow.buffer;
        // A full-screen buffer that is large enough is reused; any other buffer is closed and
        // reopened, even at the same size.
        if (buffer && buffer->fullScreen && buffer->width >= width && buffer->height >= height) {
            if (!(flags & kWindowKeepBuffer)) FillAndPresent(0);
            PlaceAndShow(false);
            return 1;
        }
        CloseWindowBuffer();
        UseBuffer(OpenBufferFor(width, height));
        // On failure here the window stays open without a buffer, and the next open tries again.
        if (!PlayerWindow.buffer) return 0;
        PlaceAndShow(false);
        return 1;
    }

    if (!PlayerWindow.classRegistered) {
        PlayerWindowClassName(uintptr_t(PlayerWindow.instance), PlayerWindow.className);
        PlayerWindow.classRegistered = true;
    }
    WindowLook look;
    look.x = 0;
    look.y = 0;
    look.width = kInitialWindowWidth;
    look.height = kInitialWindowHeight;
    look.dialogFrame = !(flags & kWindowNoDialogFrame);
    look.caption = !(flags & kWindowNoCaption);
    look.thinBorder = (flags & kWindowThinBorder) != 0;
    look.title = PlayerWindow.title;
    look.parent = PlayerWindow.parent;
    look.className = PlayerWindow.className;
    PlayerWindow.clientLeft = 0;
    // A flag left over from an earlier window would make the first pump forget the new one.
    PlayerWindow.quitPosted = false;
    PlayerWindow.window = driver->MakeWindow(look);
    if (!PlayerWindow.window) {
        CloseWindowBuffer();
        return 0;
    }
    int32_t clientWidth = 0, clientHeight = 0, screenX = 0, screenY = 0;
    driver->ClientGeometry(PlayerWindow.window, &clientWidth, &clientHeight, &screenX, &screenY);
    // Measured rather than assumed: a client width of 312 in the 320 window means a frame of 8,
    // which PlacePlayerWindow adds back to get the outer size.
    PlayerWindow.frameWidth = kInitialWindowWidth - clientWidth;
    PlayerWindow.frameHeight = kInitialWindowHeight - clientHeight;
    PlayerWindow.clientLeft = screenX;
    PlayerWindow.clientTop = screenY;

    UseBuffer(OpenBufferFor(width, height));
    if (!PlayerWindow.buffer) {
        driver->DestroyWindow(PlayerWindow.window);
        ForgetWindow();
        return 0;
    }
    if (PlayerWindow.buffer->fullScreen) return 1;  // the buffer owns the screen
    PlaceAndShow(true);
    return 1;
}

ClosedWindow ClosePlayerWindow() {
    ClosedWindow closed;
    if (PlayerWindow.window) {
        ActiveDisplay.driver->DestroyWindow(PlayerWindow.window);
        // The window is gone once the pump has seen it go.
        for (int guard = 0; PlayerWindow.window && guard < 1000000; ++guard) PumpMessages();
        // Needed also when the bounded loop ran out before the destroy event came.
        ForgetWindow();
    }
    if (PlayerWindow.buffer) {
        closed.hadBuffer = true;
        DescribeGraphicsBuffer(PlayerWindow.buffer, closed.description);
        closed.screenColors = PlayerWindow.buffer->screenColors;
        CloseWindowBuffer();
    }
    PlayerWindow.classRegistered = false;
    return closed;
}

void PaintPlayerWindow() {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!buffer) return;
    PresentGraphicsBuffer(buffer, nullptr, 0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height));
}

intptr_t PlayerWindowProc(WindowEvent* event) {
    switch (event->type) {
        case WindowEventType::Destroyed:
            PlayerWindow.quitPosted = true;
            return 0;
        case WindowEventType::Paint:
            PaintPlayerWindow();
            return 0;
        case WindowEventType::PositionChanging:
            // The snapped position goes back through the event itself, not the return value.
            event->x = SnapWindowX(event->x, PlayerWindow.clientLeft);
            return 0;
        default: {
            // CloseRequest has no case of its own and goes through the key translation too.
            uint32_t code = TranslateKeyEvent(*event);
            if (code == kNoKeyCode) return 1;  // left to the window system
            QueueKey(code);
            return 0;
        }
    }
}

void PumpMessages() {
    const DisplayDriver* driver = CurrentDisplayDriver();
    WindowEvent event;
    while (driver->NextEvent(&event)) {
        PlayerWindowProc(&event);
        if (PlayerWindow.quitPosted) {
            // Cleared once acted on; returning leaves any later events to the next pump.
            PlayerWindow.quitPosted = false;
            ForgetWindow();
            return;
        }
    }
}

uint32_t KeyWaiting() {
    PumpMessages();
    return PlayerWindow.keyCount != 0;
}

uint32_t ReadKey() {
    PumpMessages();
    while (PlayerWindow.keyCount == 0) {
        IdleBriefly();
        PumpMessages();
    }
    uint32_t code = PlayerWindow.keys[0];
    // Shifts the rest down one place to keep arrival order; the ranges overlap, hence memmove, and
    // a single key moves 0 bytes.
    std::memmove(PlayerWindow.keys, PlayerWindow.keys + 1, PlayerWindow.keyCount - 1u);
    --PlayerWindow.keyCount;
    return code;
}

uint32_t HasFocus(const GraphicsBuffer* buffer) {
    if (!buffer) return 0;
    // A full-screen buffer carries its own active flag, so the driver is not asked about the
    // window's focus.
    if (buffer->fullScreen) return buffer->fullScreenActive;
    return ActiveDisplay.driver->HasFocus(buffer->window) ? 1 : 0;
}

void SetPlayerWindowTitle(const char* title) {
    if (PlayerWindow.window) ActiveDisplay.driver->SetWindowTitle(PlayerWindow.window, title);
}

void IdleBriefly() { CurrentDisplayDriver()->IdleBriefly(); }

void WaitForInput(uint32_t milliseconds) {
    const DisplayDriver* driver = CurrentDisplayDriver();
    // The slot is optional; without it the wait is one brief idle and may end long before the
    // given time, so a caller must check the clock itself.
    if (driver->WaitForInput)
        driver->WaitForInput(milliseconds);
    else
        driver->IdleBriefly();
}

void ResetPlayerWindow() {
    // Closed before the state is overwritten, as the assignment drops the pointer to it.
    if (PlayerWindow.buffer) CloseWindowBuffer();
    PlayerWindow = PlayerWindowState{};
}
