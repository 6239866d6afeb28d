// What a display back-end reports about the screen it draws on: the facts
// the buffer kind, the palette ranges and the window placement depend on.
#pragma once

#include <cstdint>

struct DisplayDevice {
    uint32_t bitsPerPixel = 8;      // bits per pixel times planes
    uint32_t deviceColors = 20;     // static colours of a palettised screen (both ends)
    bool noStaticPalette = false;   // the system palette is in its no-static use
    bool setDibColorTable = true;   // DIB sections can take a colour table
    bool createDibSection = true;   // DIB sections exist at all
    bool wing = false;              // the WinG library could be loaded
    bool directSurface = false;     // QuorbBlit can write the screen (DirectDraw, a window surface)
    bool fullScreenLibrary = false; // the full-screen back-end can run
    int32_t screenWidth = 1024, screenHeight = 768;
};
