#include "decode/changed_rects.h"

#include <algorithm>
#include <cstddef>

#include "platform/platform.h"

namespace {

constexpr uint32_t kGroupPixels = 64;  // one map byte: 16 blocks of 4 pixels
constexpr uint32_t kStripRows = 4;

// Bytes of change map the record has room for. The 16-bit colour table
// lies after this, so reads stay inside the map whatever the frame holds.
uint32_t MapCapacity(const DestinationDescriptor* d) {
    uint32_t record = DestinationRecordSize(d->width, d->decodedHeight, false);
    uint32_t fixed = static_cast<uint32_t>(offsetof(DestinationDescriptor, changeMap));
    return record > fixed ? record - fixed : 0;
}

// Bytes past the map count as unchanged groups.
uint8_t MapByte(const DestinationDescriptor* d, uint32_t index) {
    return index < MapCapacity(d) ? d->changeMap[index] : 0;
}

// The pixels of one block row as the decoder writes it: whole blocks only,
// so a width that is not a multiple of 4 leaves its last columns out.
uint32_t BlockRowPixels(const DestinationDescriptor* d) { return d->width / 4 * 4; }
// Likewise the decoded rows of whole block rows: a byte spilling past the
// last block row changed nothing below it.
uint32_t BlockRowsHeight(const DestinationDescriptor* d) { return d->decodedHeight / 4 * 4; }

// Grows the strip over the byte under the cursor and the changed bytes
// after it, up to the end of the block row.
void ExtendStrip(DestinationDescriptor* d, ChangedStrip* strip) {
    const uint32_t width = BlockRowPixels(d);
    for (;;) {
        uint32_t x = d->iterationX;
        if (x + kGroupPixels >= width) {
            strip->width += width - x;
            uint32_t spill = x + kGroupPixels - width;
            d->iterationX = spill;
            if (spill != 0) d->iterationWrapPending = 1;
            d->iterationY += kStripRows;
            ++d->mapCursor;
            return;
        }
        strip->width += kGroupPixels;
        ++d->mapCursor;
        d->iterationX = x + kGroupPixels;
        if (MapByte(d, d->mapCursor) == 0) return;
    }
}

// The rest of a map byte that ran past the end of its block row.
int SpilledStrip(DestinationDescriptor* d, ChangedStrip* strip) {
    const uint32_t width = BlockRowPixels(d);
    if (d->iterationY >= BlockRowsHeight(d)) {
        d->iterationDone = 1;
        return 0;
    }
    uint32_t spill = d->iterationX;
    *strip = {0, d->iterationY, 0, kStripRows};
    if (spill < width) {
        d->iterationWrapPending = 0;
        strip->width = spill;
        if (MapByte(d, d->mapCursor) == 0 && MapByte(d, d->mapCursor + 1) == 0) return 1;
        ExtendStrip(d, strip);
        return 1;
    }
    // Rows narrower than a group: the byte covers this whole row too.
    strip->width = width;
    spill -= width;
    d->iterationX = spill;
    d->iterationY += kStripRows;
    // Nothing left over means the next byte starts a fresh row; keeping the
    // wrap pending would hand out an empty strip.
    if (spill == 0) d->iterationWrapPending = 0;
    return 1;
}

}  // namespace

int NextChangedStrip(DestinationDescriptor* d, ChangedStrip* strip) {
    if (d->iterationDone) return 0;
    if (BlockRowPixels(d) == 0) {
        d->iterationDone = 1;
        return 0;
    }
    if (d->iterationWrapPending) return SpilledStrip(d, strip);

    if (!d->iterationStarted) {
        d->iterationStarted = 1;
        d->mapCursor = 0;
        d->iterationX = 0;
        d->iterationY = 0;
    }
    if (d->iterationY >= BlockRowsHeight(d)) {
        d->iterationDone = 1;
        return 0;
    }
    const uint32_t width = BlockRowPixels(d);
    const uint32_t capacity = MapCapacity(d);
    for (;;) {
        // Past the map every group is unchanged: nothing more to find.
        if (d->mapCursor >= capacity) {
            d->iterationDone = 1;
            return 0;
        }
        if (d->changeMap[d->mapCursor] != 0) break;
        ++d->mapCursor;
        d->iterationX += kGroupPixels;
        while (d->iterationX >= width) {
            d->iterationX -= width;
            d->iterationY += kStripRows;
            if (d->iterationY >= BlockRowsHeight(d)) {
                d->iterationDone = 1;
                return 0;
            }
        }
    }
    *strip = {d->iterationX, d->iterationY, 0, kStripRows};
    ExtendStrip(d, strip);
    return 1;
}

namespace {

void SaveCurrentStrip(Quorb* handle, const ChangedStrip& strip) {
    handle->CurrentStrip[0] = strip.x;
    handle->CurrentStrip[1] = strip.y;
    handle->CurrentStrip[2] = strip.width;
    handle->CurrentStrip[3] = strip.height;
}

int NextStrip(Quorb* handle, ChangedStrip* strip) {
    return handle->Destination ? NextChangedStrip(handle->Destination, strip) : 0;
}

// Decoded-row rectangle to buffer coordinates, widened to 8-pixel
// boundaries where that stays inside the destination's frame area.
void PlaceRect(const Quorb* handle, uint32_t left, uint32_t top, uint32_t right,
               uint32_t bottom, QuorbRect* out) {
    if (handle->OpenFlags & (QUORB_OPEN_SCALING_INTERLACE | QUORB_OPEN_SCALING_DOUBLE)) {
        top *= 2;
        bottom *= 2;
    }
    const int32_t originX = handle->DestinationX;
    int32_t absoluteLeft = originX + static_cast<int32_t>(left);
    int32_t width = static_cast<int32_t>(right - left);
    int32_t roundedLeft = absoluteLeft & ~7;
    if (roundedLeft != absoluteLeft && roundedLeft > originX) {
        width += absoluteLeft - roundedLeft;
        absoluteLeft = roundedLeft;
    }
    if (width & 7) {
        int64_t roundedWidth = (static_cast<int64_t>(width) + 7) & ~int64_t{7};
        int64_t room = static_cast<int64_t>(handle->Width) - (absoluteLeft - originX);
        if (roundedWidth < room) width = static_cast<int32_t>(roundedWidth);
    }
    out->left = absoluteLeft;
    out->top = handle->DestinationY + static_cast<int32_t>(top);
    out->right = absoluteLeft + width;
    out->bottom = handle->DestinationY + static_cast<int32_t>(bottom);
}

}  // namespace

int NextMergedRect(Quorb* handle, uint32_t mode, QuorbRect* out) {
    if (handle->RectState == RectStateExhausted) {
        handle->RectState = RectStateIdle;
        return 0;
    }
    ChangedStrip strip;
    if (handle->RectState == RectStateNewFrame) {
        if (!NextStrip(handle, &strip)) {
            handle->RectState = RectStateIdle;
            if (!handle->NewPalette) return 0;
            // A new palette changes every pixel on screen even when no
            // block did.
            *out = {0, 0, 0, 0};
            return 1;
        }
        SaveCurrentStrip(handle, strip);
        handle->RectState = RectStateReading;
    } else if (handle->RectState != RectStateReading) {
        return 0;
    }

    uint32_t left = handle->CurrentStrip[0];
    uint32_t top = handle->CurrentStrip[1];
    uint32_t right = left + handle->CurrentStrip[2];
    uint32_t bottom = top + kStripRows;

    if (mode == ChangedRectsBounding) {
        while (NextStrip(handle, &strip)) {
            left = std::min(left, strip.x);
            right = std::max(right, strip.x + strip.width);
            bottom = strip.y + kStripRows;
        }
        handle->RectState = RectStateExhausted;
    } else {
        // Joining strips is worth it only while the box stays close to the
        // area that really changed.
        uint32_t budget = (handle->CurrentStrip[2] * handle->CurrentStrip[3] * 5) / 4;
        for (;;) {
            if (!NextStrip(handle, &strip)) {
                handle->RectState = RectStateExhausted;
                break;
            }
            budget += (strip.width * strip.height * 5) / 4;
            uint32_t boxLeft = std::min(left, strip.x);
            uint32_t boxRight = std::max(right, strip.x + strip.width);
            uint32_t boxBottom = strip.y + kStripRows;
            if ((boxBottom - top) * (boxRight - boxLeft) > budget) {
                SaveCurrentStrip(handle, strip);
                break;
            }
            left = boxLeft;
            right = boxRight;
            bottom = boxBottom;
        }
    }
    PlaceRect(handle, left, top, right, bottom, out);
    return 1;
}

uint32_t MergeAdjacentRects(QuorbRect* queue, uint32_t newest, uint32_t count) {
    uint32_t k = newest;
    for (;;) {
        if (k >= count) return count;
        const QuorbRect grown = queue[k];
        uint32_t joined = count;
        for (uint32_t p = 0; p < count; ++p) {
            if (p == k) continue;
            QuorbRect& other = queue[p];
            if (other.left == grown.left && other.right == grown.right) {
                if (grown.top == other.bottom) {
                    other.bottom = grown.bottom;
                    joined = p;
                } else if (other.top == grown.bottom) {
                    other.top = grown.top;
                    joined = p;
                }
            } else if (other.top == grown.top && other.bottom == grown.bottom) {
                if (other.right == grown.left) {
                    other.right = grown.right;
                    joined = p;
                } else if (grown.right == other.left) {
                    other.left = grown.left;
                    joined = p;
                }
            }
            if (joined != count) break;
        }
        if (joined == count) return count;
        for (uint32_t i = k; i + 1 < count; ++i) queue[i] = queue[i + 1];
        --count;
        k = joined > k ? joined - 1 : joined;
    }
}

extern "C" int32_t QuorbNextChangedRect(Quorb* handle, uint32_t mode) {
    if (!handle) return 0;
    if (handle->BlitStartTime == 0) {
        handle->BlitStartTime = ClockMilliseconds();
        if (handle->DecodeStartTime != 0) {
            handle->DecodeTime += handle->BlitStartTime - handle->DecodeStartTime;
            handle->DecodeStartTime = 0;
        }
    }
    if (handle->RectState != RectStateIdle) {
        if (mode == ChangedRectsQueuedOnly) return 0;
        QuorbRect rect;
        while (handle->RectCount < ChangedRectQueueSize && NextMergedRect(handle, mode, &rect)) {
            handle->RectQueue[handle->RectCount] = rect;
            handle->RectCount =
                MergeAdjacentRects(handle->RectQueue, handle->RectCount, handle->RectCount + 1);
        }
    }
    if (handle->RectCount == 0) return 0;

    const QuorbRect first = handle->RectQueue[0];
    for (uint32_t i = 0; i + 1 < handle->RectCount; ++i) handle->RectQueue[i] = handle->RectQueue[i + 1];
    --handle->RectCount;
    handle->ChangedX = first.left;
    handle->ChangedY = first.top;
    handle->ChangedWidth = first.right - first.left;
    handle->ChangedHeight = first.bottom - first.top;
    return 1;
}
