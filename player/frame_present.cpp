/*
 * Points the decoder at the player window's buffer and sends the changed parts of a decoded frame
 * to the window; without a buffer or a handle neither happens.
 */
#include "player/frame_present.h"

#include "display/player_window.h"
#include "display/present.h"
#include "player/decoder_calls.h"

void PresentChangedRects(Quorb* handle) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!buffer || !handle) return;
    BeginChangedRects(buffer);
    while (PlayerDecoder.NextChangedRect(handle, buffer->changedRectMode)) {
        // The rectangle is read from the handle's Changed fields, so it must be presented before
        // the next one is asked for.
        if (PresentGraphicsBuffer(buffer, nullptr, 0, 0, handle->ChangedX, handle->ChangedY,
                                  handle->ChangedWidth, handle->ChangedHeight) == kPresentedWhole)
            break;
    }
    // Reached after the early break too, so a batch that was begun is also ended.
    EndChangedRects(buffer);
}

void DecodeIntoGraphicsBuffer(Quorb* handle, int32_t x, int32_t y) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!buffer || !handle) return;
    PlayerDecoder.SetDestination(handle, x, y, int32_t(buffer->pitch), int32_t(buffer->height),
                                 buffer->pixels, buffer->bottomUp ? QUORB_DEST_BOTTOM_UP : 0);
}
