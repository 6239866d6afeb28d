// The full-screen kinds 1 to 3 on Win32: the DISPDIB library's window,
// driven by copy-data messages, with the player window kept out of the way
// while it owns the screen.
#pragma once

#include <cstdint>

#include "display/graphics_buffer.h"

// The private message the full-screen window sends the player window when
// it is activated or deactivated; the player window answers it with 1.
constexpr uint32_t kFullScreenActivation = 0x5A78;

// 1 when the library is there and its window class exists (loaded once).
int LoadFullScreenLibrary();
// Creates, subclasses and shows the full-screen window; 0 when it cannot
// be created.
int OpenFullScreenWindow(GraphicsBuffer* buffer);
void CloseFullScreenWindow(GraphicsBuffer* buffer);
void SetSharedDibHeader(const GraphicsBuffer* buffer);
void SendFrameToFullScreen(GraphicsBuffer* buffer);
void SendPaletteToFullScreen(GraphicsBuffer* buffer);
// The 64000 bytes of display memory the direct kind decodes into, or null
// when they are not mapped writable in this process.
uint8_t* FullScreenDisplayMemory();
