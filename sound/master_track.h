// The track whose sound paces a handle's video.
#pragma once

#include "quorb/quorb.h"
#include "sound/sound_track.h"

// Null when the handle has no master track.
inline SoundTrack* MasterTrackOf(const Quorb* handle) {
    int32_t index = handle->MasterTrack;
    if (index < 0 || index >= QUORB_TRACKS) return nullptr;
    return handle->Tracks[index];
}
