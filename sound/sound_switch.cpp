// Switching a handle's sound off (pause, loss of focus) and on again.
#include "quorb/quorb.h"
#include "sound/master_track.h"
#include "sound/sound_driver.h"
#include "sound/sound_track.h"
#include "sound/track_setup.h"

namespace {

void StopSound(Quorb* handle) {
    handle->PauseFrame = handle->FrameNumber;
    handle->SoundOff = 1;
    for (SoundTrack* track : handle->Tracks) {
        if (!track) continue;
        if (InstalledSoundDriver.StopTrack) InstalledSoundDriver.StopTrack(track);
        // What the ring still holds will never play.
        uint32_t dropped = ExchangeBuffered(track, 0);
        track->ReadPtr = track->WritePtr;
        track->WrittenTotal -= dropped;
    }
}

// Puts one lead of sound back in front of the write position and restarts
// the track's clock from the device's position.
void Reprime(Quorb* handle, SoundTrack* track, uint32_t position, bool silent) {
    uint32_t before = LoadBuffered(track);
    uint32_t lead = track->PrefillSize;
    uint32_t behind = static_cast<uint32_t>(track->WritePtr - track->BufferStart);
    track->ReadPtr = behind >= lead ? track->WritePtr - lead
                                    : track->WritePtr - lead + track->BufferSize;
    if (silent)
        FillRingWithSilence(track->ReadPtr, track->BufferStart, track->BufferEnd, lead,
                            SilenceByte(track));
    ExchangeBuffered(track, lead);
    track->LateX1024 -= track->ExpectedX1024;
    track->ExpectedX1024 = 0;
    track->ExpectedBase = position;
    track->WrittenTotal += lead - before;
}

// 0 when a track's driver could not start it again.
int32_t StartSound(Quorb* handle, int32_t on) {
    // A resumed pause (bit 31) or a frame stepped meanwhile starts with a lead
    // of silence; otherwise the last lead written before the pause plays again.
    bool silent = handle->FrameNumber != handle->PauseFrame || (static_cast<uint32_t>(on) >> 31);
    for (SoundTrack* track : handle->Tracks) {
        if (!track) continue;
        uint32_t position = InstalledSoundDriver.Position ? InstalledSoundDriver.Position(track) : 0;
        if (handle->FrameNumber != 0) Reprime(handle, track, position, silent);
        if (InstalledSoundDriver.StartTrack && !InstalledSoundDriver.StartTrack(track)) return 0;
        QuorbServiceSound();
        track->Starved = 0;
    }
    handle->SoundOff = 0;
    return 1;
}

}  // namespace

extern "C" int32_t QuorbSoundOn(Quorb* handle, int32_t on) {
    if (!handle) return 0;
    if (!MasterTrackOf(handle)) return 1;
    if (on == 0) {
        if (!handle->SoundOff) StopSound(handle);
    } else if (handle->SoundOff) {
        if (!StartSound(handle, on)) return 0;
    }
    ServiceInstalledDriver();
    return 1;
}
