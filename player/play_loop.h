// The player's main routine: every file of the command text in turn, frame
// by frame at the file's pace, answering the keyboard, then the report.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// State that lives longer than one file.
struct PlayLoopState {
    uint8_t MoreFiles = 0;      // the command text named more than one file
    uint8_t FileDone = 0;       // the current file's last frame was shown
    uint8_t Paused = 0;         // 0 or 0xFF; carries over to the next file
    uint8_t StepRequested = 0;  // Enter while paused: show one more frame
    uint8_t SoundActive = 1;    // the focus rule has the sound on
    uint8_t PassCounted = 0;    // the last frame step counted a pass of LoopCount down
};
extern PlayLoopState PlayLoop;

// Plays the command text (changed in place: switches removed, emptied on quit).
void PlayFiles(char* commandText);

// The caption of the box shown at the end when no report was asked for.
extern const char kInformationCaption[];

// Back to a fresh process's loop state (tests).
void ResetPlayLoop();
