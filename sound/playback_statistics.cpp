#include "sound/playback_statistics.h"

#include "platform/platform.h"
#include "sound/sound_track.h"

namespace {

// Reads the clock the first time a step needs it, and only then.
struct LazyClock {
    bool Read = false;
    uint32_t Now = 0;
    uint32_t Get() {
        if (!Read) {
            Now = ClockMilliseconds();
            Read = true;
        }
        return Now;
    }
};

// Keeps the two slowest frames two different frames: a frame measured again
// (a looping file) can raise its own entry but never takes second place.
void RecordFrameTime(Quorb* handle, uint32_t duration) {
    uint32_t frame = handle->FrameNumber;
    if (duration > handle->SlowestTime) {
        if (handle->SlowestFrame != frame) {
            handle->SecondSlowestTime = handle->SlowestTime;
            handle->SecondSlowestFrame = handle->SlowestFrame;
            handle->SlowestFrame = frame;
        }
        handle->SlowestTime = duration;
    } else if (duration > handle->SecondSlowestTime && handle->SlowestFrame != frame) {
        handle->SecondSlowestTime = duration;
        handle->SecondSlowestFrame = frame;
    }
}

uint32_t ReadRate(const Quorb* handle) {
    uint64_t bytes = static_cast<uint64_t>(handle->BytesRead) + handle->BackgroundBytes;
    uint64_t time = static_cast<uint64_t>(handle->ReadTime) + handle->BackgroundTime;
    if (time == 0) return 0;
    uint64_t rate = bytes * 1000 / time;
    // A large preload read in no measurable time: report the largest rate.
    return rate > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rate);
}

}  // namespace

void QuorbCloseTimings(Quorb* handle) {
    LazyClock clock;
    if (handle->FrameStartTime != 0) {
        uint32_t duration = clock.Get() - handle->FrameStartTime;
        handle->FrameStartTime = 0;
        RecordFrameTime(handle, duration);
    }
    if (handle->BlitStartTime != 0) {
        handle->BlitTime += clock.Get() - handle->BlitStartTime;
        handle->BlitStartTime = 0;
    }
    if (handle->DecodeStartTime != 0) {
        handle->DecodeTime += clock.Get() - handle->DecodeStartTime;
        handle->DecodeStartTime = 0;
    }
}

extern "C" void QuorbGetSummary(Quorb* handle, QuorbSummary* summary) {
    if (!handle || !summary) return;
    // The last frame decoded is shown for its period as well: the total
    // runs to the end of that period, so that n frames at the file's rate
    // report n periods (the player ends a file as its last frame goes up).
    const uint32_t lastFrameStart = handle->FrameStartTime;
    QuorbCloseTimings(handle);
    uint32_t now = ClockMilliseconds();
    if (lastFrameStart != 0 && handle->FrameTime != 0) {
        uint32_t shownUntil = lastFrameStart + (handle->FrameTime + 50) / 100;
        if (static_cast<int32_t>(shownUntil - now) > 0) now = shownUntil;
    }
    const SoundTrack* master = nullptr;
    if (handle->MasterTrack >= 0 && handle->MasterTrack < QUORB_TRACKS)
        master = handle->Tracks[handle->MasterTrack];

    summary->TotalTime = now - handle->PlayStartTime;
    summary->FrameTime = handle->FrameTime;
    summary->OpenTime = handle->OpenTime;
    summary->FramesDecoded = handle->FramesDecoded;
    summary->FramesSkipped = handle->FramesSkipped;
    summary->SoundSkips = master ? master->SilenceCount : 0;
    summary->BlitTime = handle->BlitTime;
    summary->PlaybackReadTime = handle->ReadTime - handle->OpenReadTime;
    summary->DecodeTime = handle->DecodeTime;
    summary->BackgroundTime = handle->BackgroundTime;
    summary->ReadRate = ReadRate(handle);
    // 1000 ms keeps the printed rates of unmeasured slowest frames finite.
    summary->SlowestTime = handle->SlowestTime ? handle->SlowestTime : 1000;
    summary->SecondSlowestTime = handle->SecondSlowestTime ? handle->SecondSlowestTime : 1000;
    summary->SlowestFrame = handle->SlowestFrame + 1;
    summary->SecondSlowestFrame = handle->SecondSlowestFrame + 1;
    summary->AverageFrame = handle->AverageFrame;
    summary->MemoryPeak = handle->MemoryPeak;
    summary->ExtraBufferSize = handle->RingSize;
    summary->ExtraBufferPeak = handle->RingPeak;
}
