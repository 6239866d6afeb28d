// The controls beyond pause, step and skip (Linux player): seeking, a step
// back while paused, the volume, the previous and next file and saving the
// frame shown; and where playing stands, for an on-screen display.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Where playing stands.
struct PlaybackPosition {
    uint32_t Frame = 0;          // the frame shown, from 0
    uint32_t Frames = 0;         // frames in the file (0: no file open)
    uint32_t FrameTime = 0;      // one frame in 10-microsecond units; 0: as fast as possible
    uint32_t VolumePercent = 100;  // 0 to 100, in steps of 10
    bool Muted = false;
    bool Paused = false;
    // Counts seeks, volume changes and pauses, so that a display can tell
    // each one from the last.
    uint32_t Changes = 0;
};
PlaybackPosition CurrentPlaybackPosition();

enum class ControlAction { None, Reshow, PreviousFile, NextFile };

// Acts on a key code the play loop itself does not know. Reshow: the handle
// now stands at another frame, which the next frame step shows.
ControlAction ActOnControlKey(uint32_t code, Quorb* handle);
// A file's start, once the decoder draws into the player window's buffer.
void StartControls(Quorb* handle);
// After each decoded frame.
void NoteFrameShown(Quorb* handle);
// True once after a seek: the next present shows the whole buffer.
bool TakeWholePresent();
// After the sound was switched on again: the volume, and the sound of the
// frame a seek reached while it was off.
void AfterSoundOn(Quorb* handle);
// Pause and resume count as changes too.
void NotePauseChanged();
// The file is closed.
void EndControls();

// The volume in tenths of full amplitude, and muting (held across files).
void ChangeVolume(int32_t tenths);
void ToggleMute();
// 0 to 0xFFFF: what the tracks are set to.
uint32_t VolumeLevel();

// Back to a fresh process (tests).
void ResetControls();
