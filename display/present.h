// Putting the changed part of a graphics buffer on the screen: one batch of
// rectangles per frame, whole-buffer presents and the sound-only progress
// bar. The player drives the batch with the decoder's rectangles.
#pragma once

#include <cstdint>

#include "display/display_driver.h"
#include "display/graphics_buffer.h"
#include "quorb/quorb.h"

// Draws (srcX, srcY, w, h) of the buffer at (destX, destY) of the window's
// client area; dc null means the window's own. While a batch collects, the
// request is only queued. Returns kPresentedWhole when the whole buffer went
// out (the caller's remaining rectangles are then covered), else 0.
uint32_t PresentGraphicsBuffer(GraphicsBuffer* buffer, void* dc, int32_t destX, int32_t destY,
                               int32_t srcX, int32_t srcY, int32_t w, int32_t h);
void BeginChangedRects(GraphicsBuffer* buffer);
void EndChangedRects(GraphicsBuffer* buffer);

// Where a buffer rectangle lands in the window, scaled to the display size.
DrawRect DrawRectFor(const GraphicsBuffer* buffer, int32_t destX, int32_t destY, const PresentRect& r);

// The player window's buffer, cleared to one colour and shown whole.
void FillAndPresent(uint8_t color);
// The sound-only display: a bar across the first row, as far as playback got.
void PresentSoundProgress(Quorb* handle);
