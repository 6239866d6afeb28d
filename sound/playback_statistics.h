// Where playback time goes: frame, decode and present periods of a handle.
#pragma once

#include "quorb/quorb.h"

// Closes whichever of the frame, present and decode periods are open.
void QuorbCloseTimings(Quorb* handle);
