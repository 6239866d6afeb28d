// The graphics buffer record. The display opens, owns and shows it; it is
// defined down here because the blit library's buffer-to-buffer copies read
// its rows (bottomUp, height, pitch, pixels).
#pragma once

#include <cstdint>

struct BlitContext;

// One present request or queued rectangle: where the buffer sits in the
// window's client area and which part of the buffer to show.
struct PresentRect {
    int32_t destX, destY;
    int32_t srcX, srcY, w, h;
};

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
