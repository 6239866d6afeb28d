// Sound tracks from WAV files (through libsndfile): 8-bit files stay 8-bit,
// everything else becomes 16-bit; mono or stereo at the file's rate.
#pragma once

#include <string>

#include "tools/encoder/encoder.h"

bool ReadWavTrack(const std::string& path, bool compressed, quorbenc::EncoderTrack* track, std::string* error);
