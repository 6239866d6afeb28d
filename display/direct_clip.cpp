/*
 * Clips a source rectangle one axis at a time, measuring in screen pixels but cutting whole source
 * pixels. When ClipToArea returns false the rectangle may already be partly cut, so its contents
 * must not be used.
 */
#include "display/direct_clip.h"

namespace {

// One axis: start and size in source pixels, screen position of pixel 0.
bool ClipAxis(int64_t origin, int64_t scale, int64_t low, int64_t high, int32_t* start, int32_t* size) {
    if (*size <= 0) return false;
    int64_t first = origin + scale * *start;
    int64_t last = first + scale * *size;  // exclusive
    if (first >= high || last <= low) return false;
    if (first < low) {
        // Rounds up so that a partly covered pixel goes: at scale 2, first -3 and low 0 cut 2
        // pixels, and drawing starts at 1.
        int64_t cut = (low - first + scale - 1) / scale;
        *start += int32_t(cut);
        *size -= int32_t(cut);
    }
    // The exclusive end is still valid here, because the cut above moved start and size by equal
    // and opposite amounts.
    if (last > high) *size -= int32_t((last - high + scale - 1) / scale);
    return *size > 0;
}

}  // namespace

bool ClipToArea(int32_t originX, int32_t originY, int32_t scale, const ClipArea& area, SourceRect* rect) {
    if (scale < 1) return false;
    return ClipAxis(originX, scale, area.left, area.right, &rect->srcX, &rect->w) &&
           ClipAxis(originY, scale, area.top, area.bottom, &rect->srcY, &rect->h);
}

ClipArea IntersectAreas(const ClipArea& a, const ClipArea& b) {
    ClipArea r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return r;
}
