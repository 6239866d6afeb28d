// The decoder and the player window's buffer: the frame is decoded into the
// buffer, and its changed rectangles go out as one batch.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Presents the decoded frame's changed rectangles, as the decoder hands
// them out, until they are done or the whole buffer went out.
void PresentChangedRects(Quorb* handle);
// Points the decoder at the player window's buffer, placed at (x, y).
void DecodeIntoGraphicsBuffer(Quorb* handle, int32_t x, int32_t y);
