// DirectDraw output of the GDI back-end's kind-5 buffers (gdi_direct_draw.cpp).
#pragma once

#include <cstdint>

#include "display/display_driver.h"

// DDRAW.DLL could be loaded and offers DirectDrawCreate.
bool DirectDrawAvailable();
// Frees DDRAW.DLL and forgets it; no buffer may still use DirectDraw.
void ReleaseDirectDraw();
// Gives a freshly opened kind-5 buffer its primary surface and blit context
// when the screen and the request allow; otherwise leaves it without.
void SetUpDirectDraw(GraphicsBuffer* buffer, uint32_t request);
void CloseDirectDraw(GraphicsBuffer* buffer);
// Presents the rectangles through DirectDraw, or through drawByGdi while the
// window is behind another program's or the surface cannot be locked. False
// when the buffer has no DirectDraw output at all.
bool DrawWithDirectDraw(GraphicsBuffer* buffer, const DrawRect* rects, uint32_t count,
                        void (*drawByGdi)(GraphicsBuffer*, const DrawRect*, uint32_t));
