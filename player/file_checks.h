// What the Linux player checks of a file beyond what opening it checks: a
// frame time it can wait for, and damage met while playing, which it
// reports on the terminal (one line, no message box) with exit status 1.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// The longest frame the player waits for: 60 seconds, in 10-microsecond units.
constexpr uint32_t kLongestFrameTime = 6000000;

// False, with a message, when the file's frames would last longer than that.
bool FrameTimeUsable(const Quorb* handle, const char* name);
// Remembers the frame where a read first failed or a record was found
// damaged; call after each frame step's decoder calls.
void WatchForDamage(const Quorb* handle);
// After the file: the line naming it and that frame, if there was damage.
void ReportDamage(const Quorb* handle, const char* name);
