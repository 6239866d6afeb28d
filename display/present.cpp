/*
 * Sends buffer rectangles to the display driver, either at once or as one batch per frame.
 * Beginning a batch makes present calls append to the buffer's own list; ending it switches to
 * replay and calls present once more, which draws the list. On the way to the driver, rectangles
 * are clipped to the buffer and scaled to the display size. The buffer's rectMode ties these steps
 * together, and a pending full redraw replaces a batch with one whole-buffer rectangle.
 */
#include "display/present.h"

#include <cstring>

#include "platform/aligned_memory.h"
#include "display/graphics_buffer_ops.h"
#include "display/palette.h"
#include "display/player_window.h"

namespace {

constexpr uint8_t kProgressColor = 9;

// Rounds down, with a 64-bit product against overflow. The value must not be negative, as the cast
// would make it huge, and from must not be 0.
int32_t Scale(int32_t value, uint32_t to, uint32_t from) {
    return int32_t(uint64_t(uint32_t(value)) * to / from);
}

// The part of r inside the buffer: a back-end reads the pixels it names, so
// no rectangle may reach past the buffer, whatever the decoder handed out.
bool ClipToBuffer(const GraphicsBuffer* buffer, PresentRect* r) {
    int64_t left = r->srcX < 0 ? 0 : r->srcX, top = r->srcY < 0 ? 0 : r->srcY;
    // Summed in 64 bits so that srcX + w can't overflow. In a 320-wide buffer, srcX -8 with w 40
    // becomes 0 with w 32.
    int64_t right = int64_t(r->srcX) + r->w, bottom = int64_t(r->srcY) + r->h;
    if (right > int64_t(buffer->width)) right = buffer->width;
    if (bottom > int64_t(buffer->height)) bottom = buffer->height;
    if (right <= left || bottom <= top) return false;
    r->srcX = int32_t(left);
    r->srcY = int32_t(top);
    r->w = int32_t(right - left);
    r->h = int32_t(bottom - top);
    return true;
}

// The rectangles of this call, drawn in one go through the back-end.
void DrawByKind(GraphicsBuffer* buffer, void* dc, int32_t destX, int32_t destY,
                const PresentRect* rects, uint32_t count) {
    if (buffer->kind != kKindStandardDib && buffer->kind != kKindDibSection) return;
    DrawRect batch[64];
    uint32_t batched = 0;
    for (uint32_t i = 0; i < count; ++i) {
        PresentRect r = rects[i];
        if (r.w == 0 || r.h == 0 || !ClipToBuffer(buffer, &r)) continue;
        batch[batched++] = DrawRectFor(buffer, destX, destY, r);
        // A full batch goes out and filling restarts: 100 drawable rectangles are sent as 64 and
        // 36.
        if (batched == sizeof batch / sizeof batch[0]) {
            ActiveDisplay.driver->DrawRects(buffer, dc, batch, batched);
            batched = 0;
        }
    }
    if (batched) ActiveDisplay.driver->DrawRects(buffer, dc, batch, batched);
}

}  // namespace

DrawRect DrawRectFor(const GraphicsBuffer* buffer, int32_t destX, int32_t destY, const PresentRect& r) {
    DrawRect d;
    d.destX = destX + Scale(r.srcX, buffer->displayWidth, buffer->width);
    d.destY = destY + Scale(r.srcY, buffer->displayHeight, buffer->height);
    d.destWidth = Scale(r.w, buffer->displayWidth, buffer->width);
    d.destHeight = Scale(r.h, buffer->displayHeight, buffer->height);
    d.srcX = r.srcX;
    d.srcY = r.srcY;
    d.srcWidth = r.w;
    d.srcHeight = r.h;
    // The same rectangle counted from the bottom row: height 200, srcY 10 and h 20 give 170.
    d.dibSourceY = int32_t(buffer->height) - r.srcY - r.h;
    return d;
}

uint32_t PresentGraphicsBuffer(GraphicsBuffer* buffer, void* dc, int32_t destX, int32_t destY,
                               int32_t srcX, int32_t srcY, int32_t w, int32_t h) {
    if (!buffer) return 0;
    // With the list full, the call falls through and presents at once, so the rectangle is not
    // lost.
    if (buffer->rectMode == kRectsCollecting && buffer->rectCount < buffer->rectCapacity) {
        buffer->rectList[buffer->rectCount++] = PresentRect{destX, destY, srcX, srcY, w, h};
        buffer->rectCursor = buffer->rectCount;
        buffer->rectDC = dc;
        return 0;
    }
    buffer->hasContent = 1;
    if (buffer->fullScreen) {
        if (buffer->kind == kKindFullScreenDirect) return 0;  // decoded straight into display memory
        ActiveDisplay.driver->PresentFullScreen(buffer);
        return kPresentedWhole;
    }
    if (!buffer->gdiPalette) CreateBufferPalette(buffer);

    uint32_t result = 0;
    PresentRect single{destX, destY, srcX, srcY, w, h};
    if (buffer->redrawAll) {
        result = kPresentedWhole;
        single = PresentRect{destX, destY, 0, 0, int32_t(buffer->width), int32_t(buffer->height)};
        buffer->redrawAll = 0;
        buffer->rectMode = kRectsAtOnce;  // the queue is covered by the whole buffer
        dc = nullptr;
    }
    if (buffer->rectMode == kRectsReplaying) {
        uint32_t count = buffer->rectCount;
        buffer->rectCursor = count;
        buffer->rectCount = 0;
        // Every queued rectangle is placed by this call's destX and destY, so a batch must share
        // one destination.
        DrawByKind(buffer, dc, destX, destY, buffer->rectList, count);
    } else {
        DrawByKind(buffer, dc, destX, destY, &single, 1);
    }
    return result;
}

void BeginChangedRects(GraphicsBuffer* buffer) {
    if (!buffer) return;
    if (!buffer->rectList) {
        buffer->rectList = static_cast<PresentRect*>(AlignedAlloc(buffer->rectCapacity * sizeof(PresentRect)));
        if (!buffer->rectList) return;  // every rectangle goes out at once
    }
    buffer->rectMode = kRectsCollecting;
    buffer->rectCount = 0;
    buffer->rectCursor = 0;
}

void EndChangedRects(GraphicsBuffer* buffer) {
    if (!buffer || buffer->rectMode != kRectsCollecting) return;
    // Must change first: still collecting, the call below would queue the rectangle again instead
    // of drawing.
    buffer->rectMode = kRectsReplaying;
    buffer->rectCursor = 0;
    if (buffer->rectCount) {
        const PresentRect& first = buffer->rectList[0];
        PresentGraphicsBuffer(buffer, buffer->rectDC, first.destX, first.destY, first.srcX, first.srcY,
                              first.w, first.h);
    }
    // The call above may return before it replays, as for full screen, so the batch is closed here
    // in every case.
    buffer->rectMode = kRectsAtOnce;
    buffer->rectCount = 0;
}

void FillAndPresent(uint8_t color) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!buffer) return;
    FillGraphicsBuffer(buffer, color);
    PresentGraphicsBuffer(buffer, nullptr, 0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height));
}

void PresentSoundProgress(Quorb* handle) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!buffer || !handle || !buffer->pixels) return;
    // A length of 0 would divide by 0 below.
    uint32_t frames = handle->Frames ? handle->Frames : 1;
    // The + 1 shows a bar from the start: frame 50 of 200 in a width of 320 fills 81 pixels.
    uint64_t filled = uint64_t(handle->FrameNumber) * buffer->width / frames + 1;
    if (filled > buffer->width) filled = buffer->width;  // frames counted on past the end
    // Without a hardware palette the colour table starts all black, bar and
    // background alike: the system's colours make the bar show.
    const uint8_t* bar = buffer->dibColors + 4 * kProgressColor;
    if (std::memcmp(bar, buffer->dibColors, 3) == 0) UseSystemPalette();
    // In a bottom-up buffer the top row on screen is the last in memory.
    uint8_t* row = buffer->pixels + (buffer->bottomUp ? (buffer->height - 1) * buffer->pitch : 0);
    std::memset(row, kProgressColor, size_t(filled));
    std::memset(row + filled, 0, size_t(buffer->width - filled));
    PresentGraphicsBuffer(buffer, nullptr, 0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height));
}
