// Small Quorbel files made by our encoder for the sound tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

struct EncodedMovie {
    std::string Path;
    std::vector<uint8_t> Pcm;  // the track as the encoder took it
    quorbenc::TrackFormat Format;
};

// Sprites (or another synthetic picture) of width × height at 15 frames a
// second with one tone track of the given format as long as the video;
// written to a temporary file. Path is empty when the encoder refused.
EncodedMovie EncodeMovie(const char* name, uint32_t frames, const quorbenc::TrackFormat& format,
                         uint32_t width = 64, uint32_t height = 48,
                         quorbenc::SyntheticPicture picture = quorbenc::SyntheticPicture::Sprites);
void RemoveMovie(const EncodedMovie& movie);
