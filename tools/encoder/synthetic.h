// Synthetic test and demo material: pictures and sound made from a few
// numbers, with no input files. The same settings and seed always give the
// same frames and samples.
//
//   sprites: moving, bouncing sprites over a still textured background
//            (all four block kinds, long runs of unchanged blocks)
//   cycle:   a still picture whose palette rotates every frame (a palette
//            chunk in every frame, video of unchanged blocks)
//   scroll:  a landscape scrolling sideways (most blocks change every frame)
//   noise:   random pixels from 128 colours, new every frame
//
// Sound: tone (440 Hz, 660 Hz on the right), chirp (a rising sweep every
// three seconds), noise (white), silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder.h"

namespace quorbenc {

enum class SyntheticPicture : uint8_t { Sprites, Cycle, Scroll, Noise };
enum class SyntheticSound : uint8_t { Tone, Chirp, Noise, Silence };

bool SyntheticPictureByName(const std::string& name, SyntheticPicture* picture);
bool SyntheticSoundByName(const std::string& name, SyntheticSound* sound);
const char* SyntheticPictureName(SyntheticPicture picture);
const char* SyntheticSoundName(SyntheticSound sound);

struct SyntheticSettings {
    uint32_t width = 320;
    uint32_t height = 240;
    uint32_t frames = 150;
    uint32_t seed = 1;
};

std::vector<EncoderFrame> MakeSyntheticFrames(SyntheticPicture picture, const SyntheticSettings& settings);

// sampleFrames sample frames of PCM in the track's format.
std::vector<uint8_t> MakeSyntheticSound(SyntheticSound sound, const TrackFormat& format, uint32_t sampleFrames,
                                        uint32_t seed);

// A whole input: the frames, and one track of `sound` per format, each as
// long as the video. frameRate is the header's FrameRate.
EncoderInput MakeSyntheticInput(SyntheticPicture picture, const SyntheticSettings& settings, int32_t frameRate,
                                SyntheticSound sound, const std::vector<TrackFormat>& tracks);

}  // namespace quorbenc
