// Playing one file in the page, as the Linux player's loop does, but driven
// from outside: the page calls Tick once per animation frame and hands over
// the keys. The picture is decoded into an 8-bit buffer and painted into
// RGBA for the canvas.
#pragma once

#include <cstdint>
#include <string>

#include "web/module/rgba_picture.h"

// What the page's keys ask for.
enum class PageAction : int32_t {
    Pause = 1,       // space: pause or resume
    Step = 2,        // Enter: one frame on while paused
    StepBack = 3,    // comma: one frame back while paused
    Skip = 4,        // period: on to the next file
    Stop = 5,        // Escape
    Forward5 = 6,    // Right
    Back5 = 7,       // Left
    Forward60 = 8,   // Up
    Back60 = 9,      // Down
    Home = 10,       // Home: the first frame
    VolumeDown = 11, // 9
    VolumeUp = 12,   // 0
    Mute = 13,       // m
};

// Bits of what Tick and Act report.
constexpr uint32_t kPagePicture = 1;  // a new picture is in Picture()
constexpr uint32_t kPageEnded = 2;    // the file has played to its end
constexpr uint32_t kPageFailed = 4;   // damaged: Message() says where
constexpr uint32_t kPageSkip = 8;     // the next file is asked for
constexpr uint32_t kPageStopped = 16; // Escape: playing stopped

// False with Message() set when the file cannot be opened. The first frame
// is shown at once.
bool PlayerOpen(const std::string& name);
void PlayerClose();
uint32_t PlayerTick();
uint32_t PlayerAct(PageAction action);
// Shows frame n of the pass (from 0, the order the inspector writes them);
// false with Message() set when the file has no such frame.
bool PlayerShow(uint32_t n);

const RgbaPicture& PlayerPicture();
const std::string& PlayerMessage();
bool PlayerPaused();
uint32_t PlayerFrame();      // the frame shown, from 0
uint32_t PlayerFrames();
uint32_t PlayerVolume();     // 0 to 100 percent; 0 also while muted
