/*
 * Passes the file's name and length, then the position, volume and pause, to the on-screen
 * display, and shows it when the playback controls' change count has moved.
 */
#include "player/on_screen_feed.h"

#include "display/on_screen_display.h"
#include "player/playback_controls.h"

namespace {

uint32_t ChangesShown = 0;

// Frame times count 10-microsecond units.
uint32_t Milliseconds(uint64_t frames, uint32_t frameTime) {
    // The product is formed in 64 bits before dividing: 250 frames of 4000 units give 10000 ms.
    uint64_t ms = frames * frameTime / 100;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
}

}  // namespace

void FeedOnScreenFile(const char* name, const Quorb* handle) {
    SetOnScreenFile(name, Milliseconds(handle->Frames, handle->FrameTime));
    // Changes counted so far are marked as shown, so the next FeedOnScreen does not react to them.
    ChangesShown = CurrentPlaybackPosition().Changes;
    ShowOnScreenDisplay();
}

void FeedOnScreen() {
    PlaybackPosition now = CurrentPlaybackPosition();
    if (now.Frames) {
        // A frame number past the end shows as the full length.
        uint32_t frame = now.Frame < now.Frames ? now.Frame : now.Frames;
        SetOnScreenPosition(Milliseconds(frame, now.FrameTime));
    }
    SetOnScreenVolume(int32_t(now.VolumePercent), now.Muted);
    SetOnScreenPaused(now.Paused);
    if (now.Changes != ChangesShown) {
        ChangesShown = now.Changes;
        ShowOnScreenDisplay();
    }
}
