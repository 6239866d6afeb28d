// What the player's controls ask of an open handle beyond the frame cycle:
// seeking (one file at a time, frame_seek.h), the volume of every track and
// how much written sound is still to be heard.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Before the first frame of a file: the memory the decoder draws into.
void HandleSeekStart(Quorb* handle, uint8_t* pixels, uint32_t bytes);
// After each QuorbDecodeFrame of normal playing.
void HandleSeekNote(Quorb* handle);
// 1 when the handle now stands at frame (see FrameSeeker::Seek).
int32_t HandleSeek(Quorb* handle, uint32_t frame, void (*paletteHook)(Quorb*));
// The sound starts again from the current frame's time.
void HandlePrimeSound(Quorb* handle);
// Every open track at volume (0 to 0xFFFF), centred.
void HandleSetVolume(Quorb* handle, uint32_t volume);
// Milliseconds until the handle's next frame is due by its clock (to the
// nearest for the sound clock, whose position moves in whole milliseconds;
// rounded up for the system clock); 0 when it is due, or when its clock is
// not waiting (not started, sound off, nothing pending).
uint32_t HandleTimeUntilDue(Quorb* handle);
// Milliseconds of the sound written so far that the device has yet to play
// (the longest of the tracks); 0 with the sound off.
uint32_t HandleSoundLeft(Quorb* handle);
