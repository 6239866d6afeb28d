// Small movies made with our own encoder for the end-to-end tests, and the
// pictures each frame must show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoder/encoder.h"

struct TestMovie {
    quorbenc::EncoderInput input;
    uint32_t width = 0, height = 0;
};

// `frames` frames of width x height at `fps`: every frame differs from every
// other (a moving block and the frame number in binary), one palette for all.
// `variant` changes the colours so that two movies never share a frame.
TestMovie MakeTestMovie(uint32_t width, uint32_t height, uint32_t frames, uint32_t fps, uint32_t variant);

// Adds a track of `seconds` of an 8-bit mono tone at this rate that never
// holds the silence value 0x80, so that silence in the output is always the
// device's own.
void AddToneTrack(TestMovie* movie, uint32_t rate, bool compressed);

// Adds a track of noise as long as the movie: no stretch of it repeats, so
// that where the output continues in the track can be found, and no sample
// is ever the silence value (0x80 at 8 bits, 0 at 16).
void AddNoiseTrack(TestMovie* movie, const quorbenc::TrackFormat& format);
// The same at 8 bits, mono.
void AddNoiseTrack(TestMovie* movie, uint32_t rate, bool compressed);

bool WriteMovie(const TestMovie& movie, const std::string& path, std::string* error);

// How a doubled picture is drawn.
enum class Doubling { Plain, Interlaced, Smoothed };

// Frame `index` as the player shows it: red, green, blue per pixel, scaled
// by `scale` in both directions; interlaced, every odd row stays black;
// smoothed, as the blit library's 5-6-5 smoothing makes it.
std::vector<uint8_t> ExpectedPicture(const TestMovie& movie, uint32_t index, uint32_t scale,
                                     Doubling doubling = Doubling::Plain);

// Whether the screen shows this picture: exactly, or at 16 bits per pixel
// within two 5-bit levels of each colour.
bool SamePicture(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& expected, uint32_t depth);

// The frame the screen shows, or -1 for none.
int32_t ShownFrame(const TestMovie& movie, const std::vector<uint8_t>& shown, uint32_t scale, uint32_t depth,
                   Doubling doubling = Doubling::Plain);

// Which frame the picture is closest to and where it first differs.
std::string DescribeDifference(const TestMovie& movie, const std::vector<uint8_t>& shown, uint32_t scale,
                               uint32_t depth, Doubling doubling = Doubling::Plain);
