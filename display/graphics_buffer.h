// The 8-bit picture the player decodes into, and everything its display
// back-end needs to show it. Platform objects are opaque here; each
// back-end knows what its own pointers hold.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

struct BlitContext;

// One present request or queued rectangle: where the buffer sits in the
// window's client area and which part of the buffer to show.
struct PresentRect {
    int32_t destX, destY;
    int32_t srcX, srcY, w, h;
};

// Buffer kinds: which back-end shows the buffer.
constexpr uint32_t kKindAutomatic = 0;
constexpr uint32_t kKindFullScreen240 = 1;
constexpr uint32_t kKindFullScreen200 = 2;
constexpr uint32_t kKindFullScreenDirect = 3;
constexpr uint32_t kKindStandardDib = 4;
constexpr uint32_t kKindDibSection = 5;

// Open request bits beside the kind.
constexpr uint32_t kRequestKindMask = 0x7F;
constexpr uint32_t kRequestNoDirectDraw = 0x80;
constexpr uint32_t kRequestSmooth = 0x100;
constexpr uint32_t kRequestInterlace = 0x200;

// Rectangle queue modes.
constexpr uint32_t kRectsAtOnce = 0;
constexpr uint32_t kRectsReplaying = 1;
constexpr uint32_t kRectsCollecting = 2;

// PresentGraphicsBuffer's result when the whole buffer went out.
constexpr uint32_t kPresentedWhole = 256;

struct GraphicsBuffer {
    uint32_t bottomUp;         // pixel memory holds the bottom row first
    uint32_t changedRectMode;  // mode handed to QuorbNextChangedRect
    uint32_t kind;             // 1 to 5
    uint32_t fullScreen;
    uint32_t width, height;
    uint32_t pitch;  // bytes per row: width rounded up to a multiple of 8
    uint32_t stretched;
    uint32_t displayWidth, displayHeight;
    uint32_t screenColors;
    uint32_t paletteEntries;
    uint32_t usableColors;
    uint32_t firstUsable;
    uint32_t usableEnd;
    uint8_t dibColors[256 * 4];  // blue, green, red, 0
    uint32_t paletteLayout;      // always 6
    uint32_t redrawAll;
    uint32_t hasContent;
    uint8_t* pixels;
    uint8_t* screenSave;
    void* dibBitmap;
    void* previousBitmap;
    void* gdiPalette;
    void* memoryDC;
    uint32_t fullScreenActive;
    void* window;
    void* windowPreviousProc;
    void* fullScreenPreviousProc;
    void* fullScreenWindow;
    void* directDraw;
    void* primarySurface;
    uint32_t blitFlags;
    BlitContext* blitContext;
    uint32_t softwareCursor;
    uint32_t directDrawUsed;
    uint32_t directDrawActive;
    int32_t clipRect[4];  // left, top, right, bottom
    uint32_t rectMode;
    PresentRect* rectList;
    uint32_t rectCursor;
    uint32_t rectCapacity;
    uint32_t rectCount;
    void* rectDC;
    void* backend;  // the back-end's own state
};
