// What a back-end's window system tells the player window, reduced to the
// few messages the player answers.
#pragma once

#include <cstdint>

enum class WindowEventType : uint8_t {
    Character,         // a typed character: code
    KeyDown,           // a key went down: code is the virtual key
    SystemKeyDown,     // a system key went down (F10, Alt combinations)
    CloseRequest,      // the user asked to close the window
    Destroyed,         // the window is gone
    Paint,             // the client area must be drawn again
    PositionChanging,  // the window is being moved to x (may be rewritten)
};

struct WindowEvent {
    WindowEventType type;  // for the one window a back-end keeps
    uint32_t code;       // character or virtual key
    bool shift, ctrl;    // modifier keys down
    bool altContext;     // the Alt context bit of a system key
    int32_t x;           // PositionChanging: the window's new left edge
};

// Virtual keys the translation knows.
constexpr uint32_t kVirtualKeyPageUp = 33;
constexpr uint32_t kVirtualKeyDown = 40;
constexpr uint32_t kVirtualKeyInsert = 45;
constexpr uint32_t kVirtualKeyDelete = 46;
constexpr uint32_t kVirtualKeyF1 = 112;
constexpr uint32_t kVirtualKeyF9 = 120;
constexpr uint32_t kVirtualKeyF10 = 121;
