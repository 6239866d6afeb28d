// The frame cycle: decode, advance and wait, paced by the master track's
// sound or, without sound, by the millisecond clock and the frame period.
#include "container/container.h"
#include "decode/frame_step.h"
#include "platform/platform.h"
#include "sound/master_track.h"
#include "sound/playback_statistics.h"
#include "sound/sound_driver.h"
#include "sound/sound_feed.h"
#include "sound/track_setup.h"

namespace {

constexpr uint32_t kClockNotStarted = 0xFFFFFFFFu;
// Fixed-point bytes are moved into ExpectedBase in steps of this many,
// before ExpectedX1024 and LateX1024 could overflow.
constexpr uint32_t kRebaseBytes = 256000;
constexpr uint32_t kRebaseX1024 = kRebaseBytes * 1024;
constexpr uint32_t kLateFloorX1024 = 32768u * 1024;
// A frame is released when at most this many bytes of its sound are unplayed.
constexpr uint32_t kReleaseMargin = 8;

uint32_t MasterPosition(SoundTrack* master) {
    return InstalledSoundDriver.Position ? InstalledSoundDriver.Position(master) : 0;
}

// Advances the sound clock by one frame, feeds the rings and keeps the
// expected position from running ahead of the sound really written.
void FeedSound(Quorb* handle) {
    SoundTrack* master = MasterTrackOf(handle);
    if (!master || handle->SoundOff) return;
    if (handle->FrameTime != 0) handle->SyncPending = 1;

    master->ExpectedX1024 += master->FrameBytesX1024;
    master->LateX1024 += master->FrameBytesX1024;
    if (master->ExpectedX1024 > kRebaseX1024 && master->LateX1024 > kLateFloorX1024) {
        master->ExpectedX1024 -= kRebaseX1024;
        master->LateX1024 -= kRebaseX1024;
        master->ExpectedBase += kRebaseBytes;
    }

    FeedSoundTracks(handle);

    // When the file's sound ends, or comes later than its frames, the clock
    // follows the sound that exists and the video runs on.
    if (ExpectedPosition(master) > master->WrittenTotal) {
        master->LateX1024 -= master->ExpectedX1024;
        master->ExpectedX1024 = 0;
        master->ExpectedBase = master->WrittenTotal;
    }
}

// 1 when the sound has already played half a second past this frame's share.
uint8_t FrameIsLate(Quorb* handle) {
    SoundTrack* master = MasterTrackOf(handle);
    if (!master || handle->SoundOff) return 0;
    if (master->NoData) return 0;
    uint32_t position = MasterPosition(master);
    if (LatePosition(master) > position) return 0;
    handle->SyncPending = 0;
    return 1;
}

int32_t WaitForSound(Quorb* handle, SoundTrack* master) {
    if (!handle->SyncPending || handle->SoundOff) return 0;
    uint32_t position = MasterPosition(master);
    if (ExpectedPosition(master) > position + kReleaseMargin) {
        BackgroundRead(handle);
        return 1;
    }
    handle->SyncPending = 0;
    return 0;
}

// A due time never takes the not-started value.
uint32_t DueTime(uint32_t time) { return time == kClockNotStarted ? time - 1 : time; }

// The no-sound clock, in 10-microsecond units.
int32_t WaitForClock(Quorb* handle) {
    if (handle->FrameReleased) return 0;
    uint32_t now = ClockMilliseconds() * 100;
    uint32_t period = handle->FrameTime;
    if (handle->NextDue == kClockNotStarted) {
        handle->NextDue = DueTime(now + period);
        BackgroundRead(handle);
        return 1;
    }
    // Compared as a difference, so that the wrap of the 10-microsecond count
    // (every 11.9 hours) cannot hold a frame back until the count catches up.
    if (static_cast<int32_t>(handle->NextDue - now) > 0) {
        BackgroundRead(handle);
        return 1;
    }
    uint32_t candidate = handle->NextDue + period;
    // More than one period late: the next frame is due at once. Otherwise,
    // and when more than two periods late, schedule from now.
    if (now - candidate <= period)
        handle->NextDue = DueTime(candidate);
    else
        handle->NextDue = DueTime(now + period);
    if (period != 0) handle->FrameReleased = 1;
    return 0;
}

}  // namespace

extern "C" uint8_t QuorbDecodeFrame(Quorb* handle) {
    if (!handle || handle->ReadError) return 0;
    uint32_t now = ClockMilliseconds();
    handle->DecodeStartTime = now;
    handle->FrameStartTime = now;
    if (handle->PlayStartTime == 0) handle->PlayStartTime = now;
    if (handle->NewPalette) handle->PaletteFrame = static_cast<int32_t>(handle->FrameNumber);
    handle->FramesDecoded++;

    FeedSound(handle);

    uint8_t late = 0;
    bool skip = false;
    if (handle->FrameTime != 0) {
        late = FrameIsLate(handle);
        skip = late && !(handle->OpenFlags & QUORB_OPEN_NEVER_SKIP);
    }
    if (handle->Destination) {
        if (skip)
            handle->FramesSkipped++;  // the destination keeps the previous picture
        else
            DecodeHandleVideo(handle);
    }
    QuorbServiceSound();
    return late;
}

extern "C" void QuorbAdvance(Quorb* handle) {
    if (!handle) return;
    if (handle->ReadError) {
        handle->FrameNumber++;
        return;
    }
    QuorbServiceSound();
    QuorbCloseTimings(handle);
    if (handle->FrameSizes && handle->FrameNumber < FrameTableEntries(handle))
        handle->Record += handle->FrameSizes[handle->FrameNumber];
    handle->FrameNumber++;
    if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
    ParseFrameRecord(handle);
    QuorbServiceSound();
}

extern "C" int32_t QuorbMustWait(Quorb* handle) {
    if (!handle || handle->ReadError) return 0;
    QuorbServiceSound();
    if (SoundTrack* master = MasterTrackOf(handle)) return WaitForSound(handle, master);
    return WaitForClock(handle);
}
