// Placeholder until the frame decoder lands.
#include "decode/frame_step.h"

void DecodeHandleVideo(Quorb*) {}
