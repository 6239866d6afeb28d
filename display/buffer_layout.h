// The arithmetic of a graphics buffer that needs no window system: which
// kind shows it, its row pitch, its rectangle queue size, its palette
// ranges, the kind the window flags ask for and the kinds' names.
#pragma once

#include <cstdint>

#include "display/display_device.h"

// Bytes per row: the width rounded up to a multiple of 8.
uint32_t BufferPitch(uint32_t width);
// Entries of the rectangle queue: (height / 4) x (width / 64) / 2, at least 16.
uint32_t RectQueueCapacity(uint32_t width, uint32_t height);
// 2 to the power bits per pixel, the exponent capped at 24.
uint32_t ScreenColorsForDepth(uint32_t bitsPerPixel);

// The process-wide facts of the screen, from the device.
struct ScreenFacts {
    uint32_t screenColors;
    uint32_t paletteSize;     // screenColors, at most 256
    uint32_t staticPerEnd;    // half the device colours on a 256-colour screen
    uint32_t reservedPerEnd;  // 1 in the no-static use, else staticPerEnd
};
ScreenFacts ScreenFactsFor(const DisplayDevice& device);

struct KindChoice {
    uint32_t kind;
    bool stretched;  // shown at another size than the buffer's
    bool irregular;  // the stretch is not a whole number of quarters
};

// The kind for an open request (kind in the low bits, 0 automatic: 5, then
// 4). Display sizes of 0 mean the buffer's own. False when a specific kind
// cannot be had here.
bool ChooseBufferKind(uint32_t request, uint32_t width, uint32_t height, uint32_t displayWidth,
                      uint32_t displayHeight, const DisplayDevice& device, KindChoice* choice);

// Whether a kind-5 buffer suits writing straight onto the screen's surface:
// 256 to 65536 screen colours, shown at its own or twice its size, and not
// refused by the request. The back-end adds whether it has such a surface.
bool DirectPresentSuits(uint32_t request, uint32_t width, uint32_t height, uint32_t displayWidth,
                        uint32_t displayHeight, uint32_t screenColors);

// The mode the buffer hands to QuorbNextChangedRect.
uint32_t ChangedRectModeFor(uint32_t kind, bool irregular);

// The open request the player window's flags ask for.
uint32_t BufferRequestForWindowFlags(uint32_t flags);

// "Automatic", "Full screen 320x240", ...; kind 5 is "DIBSection" or "WinG".
const char* BufferKindName(uint32_t kind, bool createDibSection);
