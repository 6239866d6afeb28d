// Writing a frame's audio chunks into the rings of a handle's tracks.
#pragma once

#include "quorb/quorb.h"

// The feed loop: every enabled track takes its chunk of the current frame.
// Runs only for a handle with a master track and sound on.
void FeedSoundTracks(Quorb* handle);
