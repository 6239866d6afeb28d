// The display back-ends. Each is a table of driver functions under the
// portable display layer, picked by name (QUORB_DISPLAY, else the first one
// that starts). The layer above calls nothing of a window system directly.
#pragma once

#include <cstdint>

#include "display/display_device.h"
#include "display/graphics_buffer.h"
#include "display/window_event.h"

// Window look: the flags the player window asks for.
struct WindowLook {
    int32_t x, y, width, height;
    bool dialogFrame;  // the dialog-frame extended style
    bool caption;
    bool thinBorder;
    const char* title;
    void* parent;  // the controller's window, or null
    const char* className = nullptr;  // where the window system has classes
};

// One rectangle to draw: the window area it covers and the buffer pixels it
// shows. dibSourceY counts the source rows from the bottom, as DIB drawing
// wants them in either row order.
struct DrawRect {
    int32_t destX, destY, destWidth, destHeight;
    int32_t srcX, srcY, srcWidth, srcHeight;
    int32_t dibSourceY;
};

// Tables are written with designated initialisers. Slots marked optional
// may be left null: when the back-end starts, the process's copy of its
// table gets the default written beside each.
struct DisplayDriver {
    const char* name;

    // Starts the back-end; false when it cannot run here. Fills the device.
    bool (*Start)(DisplayDevice* device);
    void (*Stop)();  // optional: nothing to undo

    // Windows.
    void* (*MakeWindow)(const WindowLook& look);
    void (*DestroyWindow)(void* window);  // a Destroyed event follows
    // Client size and the screen position of the client's top-left corner.
    void (*ClientGeometry)(void* window, int32_t* clientWidth, int32_t* clientHeight,
                           int32_t* screenX, int32_t* screenY);
    void (*MoveWindow)(void* window, int32_t x, int32_t y, int32_t width, int32_t height);
    // Shown, in front, active, with the keyboard focus. Optional.
    void (*ShowWindow)(void* window);
    void (*SetWindowTitle)(void* window, const char* title);  // optional

    bool (*HasFocus)(void* window);
    // The next pending event without waiting; false when there is none.
    bool (*NextEvent)(WindowEvent* event);
    // Gives the processor up briefly (at most a millisecond) while polling.
    // Optional: the platform's brief yield.
    void (*IdleBriefly)();

    // Buffers. OpenSurface makes what a kind-5 buffer draws from and sets its
    // pixels and row order, or opens the full-screen window of kinds 1 to 3;
    // request is the buffer's open request (its DirectDraw and 2x bits);
    // false on failure. CloseSurface undoes it, and is told of every buffer
    // that closes, whatever its kind.
    bool (*OpenSurface)(GraphicsBuffer* buffer, uint32_t request);
    void (*CloseSurface)(GraphicsBuffer* buffer);
    // Display memory of the direct full-screen kind (64000 bytes), or null.
    // Optional: none.
    uint8_t* (*DisplayMemory)();
    void (*DrawRects)(GraphicsBuffer* buffer, void* dc, const DrawRect* rects, uint32_t count);
    void (*PresentFullScreen)(GraphicsBuffer* buffer);  // optional
    // A palette object from logical entries (red, green, blue, flags), which
    // the buffer's window then draws with; DeletePalette (optional) frees one.
    void* (*CreatePalette)(GraphicsBuffer* buffer, const uint8_t* entries, uint32_t count);
    void (*DeletePalette)(void* palette);
    void (*SendPaletteToFullScreen)(GraphicsBuffer* buffer);  // optional
    // Optional: the standard static colours and black between them.
    void (*ReadSystemPalette)(uint8_t* rgb768);
    // Optional: nothing is ever changed, so only mode 0 (back to the user's
    // mode) succeeds.
    int32_t (*SetResolution)(int32_t mode);

    // Other programs' windows (the controlling application). Optional:
    // none can be reached; nothing is a window, has a text or answers.
    bool (*IsWindow)(void* window);
    void (*WindowText)(void* window, char* text, uint32_t capacity);
    intptr_t (*SendWindowMessage)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    intptr_t (*SendCopyData)(void* window, uintptr_t wParam, uint32_t code, uint32_t size,
                             const void* data);

    // The message box of this window system. Optional, and left null: the
    // messages then keep their default sink.
    void (*ShowMessageBox)(void* owner, const char* caption, const char* message, bool error);

    // Brings the system palette to a known state before the first buffer.
    // Optional, and left null where the window system keeps no shared palette.
    void (*FlushSystemPalette)();

    // The buffer that now draws into the player window, or null when none:
    // what the window system's own redraws and palette messages reach.
    // Optional: nothing.
    void (*SetWindowBuffer)(GraphicsBuffer* buffer);

    // Sleeps until an input event is pending or the time has passed, so that
    // a player between frames does not poll. Optional: a back-end whose waits
    // must poll only idles briefly here.
    void (*WaitForInput)(uint32_t milliseconds);
};

// The DIB header handed to the full-screen window (and WinG): a 40-byte
// header, then a 1024-byte colour area whose first 512 bytes are the 16-bit
// palette indices 0 to 255, so that pixels index the selected palette.
constexpr uint32_t kSharedDibHeaderSize = 1064;
constexpr uint32_t kSharedDibColorArea = 40;

// The process's back-end and the screen it reported, in one place.
struct DisplayState {
    const DisplayDriver* driver = nullptr;  // &calls once a back-end has started
    DisplayDriver calls{};                  // its table, the defaults filled in
    DisplayDevice device;
    bool screenKnown = false;  // the facts below were taken at a first open
    uint32_t screenColors = 0;
    uint32_t paletteSize = 0;
    uint32_t reservedPerEnd = 0;  // colours kept back at each end of a palette
    alignas(4) uint8_t SharedDibHeader[kSharedDibHeaderSize] = {};  // indices set with the facts
};
extern DisplayState ActiveDisplay;

// The back-end named by QUORB_DISPLAY (or the first that starts), started
// once: the process's copy of its table. Never null: the headless back-end
// always starts.
const DisplayDriver* CurrentDisplayDriver();
// Looks a back-end up by name; null when there is none of that name.
const DisplayDriver* FindDisplayDriver(const char* name);
// Stops the current back-end and starts this one (tests, and the start-up).
bool UseDisplayDriver(const DisplayDriver* driver);
