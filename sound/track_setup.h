// The sound tracks of a handle, as the container opens, rewinds and closes them.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Opens every track asked for in bits 13-19 of trackRequests, lowest first;
// sets bit 13 + t of OpenFlags for each track opened. Never fails the open.
void OpenSoundTracks(Quorb* handle, uint32_t trackRequests);
// Restarts the sound clocks when playback goes back to frame 0.
void RewindSoundTracks(Quorb* handle);
// One track of it: the ring emptied, the device reset, the clock at 0.
void RestartTrack(SoundTrack* track);
// Closes and frees every track of the handle, and the shared scratch when
// no track of the process is left.
void CloseSoundTracks(Quorb* handle);
// Runs the installed driver's Service when any track of the process is open.
extern "C" void QuorbServiceSound(void);

// Process-wide: the number of sound tracks open over all handles, and the
// 8192-byte tree area that every compressed chunk of every track is decoded
// with (allocated by the first track set-up, freed when the count is 0 at a
// close).
extern int32_t OpenTrackCount;
extern uint8_t* AudioScratch;
constexpr uint32_t kAudioScratchBytes = 8192;
