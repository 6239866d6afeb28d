// The changed area of the last decoded frame, handed out as a few
// rectangles in buffer coordinates: change-map groups become strips,
// strips become rectangles, rectangles wait in a four-entry queue.
#pragma once

#include <cstdint>

#include "decode/destination.h"
#include "quorb/quorb.h"

// Rectangle state of a handle (RectState).
constexpr uint32_t RectStateIdle = 0;
constexpr uint32_t RectStateNewFrame = 1;  // set for every decoded frame
constexpr uint32_t RectStateReading = 2;
constexpr uint32_t RectStateExhausted = 3;

// The mode argument of QuorbNextChangedRect.
constexpr uint32_t ChangedRectsCompact = 0;   // several compact rectangles
constexpr uint32_t ChangedRectsBounding = 1;  // one bounding rectangle
constexpr uint32_t ChangedRectsQueuedOnly = 2;

constexpr uint32_t ChangedRectQueueSize = 4;

// A horizontal run of changed groups inside one block row; height is
// always 4 decoded rows.
struct ChangedStrip {
    uint32_t x, y, width, height;
};

// The next strip of the descriptor's change map: 1 and the strip, or 0
// when there is none (and none until the next decode).
int NextChangedStrip(DestinationDescriptor* destination, ChangedStrip* strip);

// Builds the next rectangle of the handle's strips (absolute buffer
// coordinates, left/top/right/bottom): 1, or 0 when there is none.
int NextMergedRect(Quorb* handle, uint32_t mode, QuorbRect* out);

// Joins the rectangle at `newest` with any queued one that shares a whole
// edge with it, again and again while the grown rectangle joins another.
// Returns the new count.
uint32_t MergeAdjacentRects(QuorbRect* queue, uint32_t newest, uint32_t count);
