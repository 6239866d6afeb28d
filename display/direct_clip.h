// Clipping of a rectangle that is converted straight into the window's
// surface: no pixel outside the clip area may be written, at single or
// double size.
#pragma once

#include <cstdint>

struct ClipArea {
    int32_t left, top, right, bottom;  // right and bottom are exclusive
};

// A source rectangle of the buffer (buffer pixels).
struct SourceRect {
    int32_t srcX, srcY, w, h;
};

// Cuts the rectangle so that, drawn with the buffer's (0, 0) at (originX,
// originY) and every pixel scale times as large (1 or 2), it stays inside
// the area. At double size a source pixel that would only partly fit is
// dropped. False when nothing is left to draw.
bool ClipToArea(int32_t originX, int32_t originY, int32_t scale, const ClipArea& area, SourceRect* rect);

// The overlap of two areas (empty areas have right <= left or bottom <= top).
ClipArea IntersectAreas(const ClipArea& a, const ClipArea& b);
