// Decoding the current frame's video of a handle into its destination:
// what QuorbDecodeFrame does once it has decided not to skip the video.
#pragma once

#include "quorb/quorb.h"

// Rebuilds the 16-bit colour table when a palette arrived, marks the
// changed-rectangle state as a new frame and decodes VideoChunk. Does
// nothing without a destination.
void DecodeHandleVideo(Quorb* handle);
