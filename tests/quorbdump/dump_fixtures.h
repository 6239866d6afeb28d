// Files for the quorbdump tests, made by our encoder from pictures and
// sound built here, and a way to run the tool and see what it said.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoder/encoder.h"

struct MovieShape {
    uint32_t width = 32, height = 16, frames = 5;
    bool ringFrame = false;
    quorbenc::HeightScaling scaling = quorbenc::HeightScaling::None;
    std::vector<quorbenc::TrackFormat> tracks;
};

// Frames: a pattern with a square that moves over it; frame 2 repeats frame
// 1 exactly, frame 3 repeats it again with other colours. Every colour
// level is one the file stores exactly, and every track is exactly as long
// as the file carries, so decoding gives the input back unchanged.
quorbenc::EncoderInput MakeMovie(const MovieShape& shape);

// Encodes input to path; fails the current test on an error.
quorbenc::EncodedFile WriteMovie(const quorbenc::EncoderInput& input, const std::string& path);

// A fresh folder for one test, under the test temporary folder; it is
// removed when the test ends.
std::string TestFolder();

struct ToolRun {
    int status = -1;      // exit status, -1 when the tool died from a signal
    std::string out, err;
    std::vector<std::string> lines;  // of out
};

// Runs quorbdump with these words (none may hold a quote); shellFirst is a
// shell command run before it in the same shell, such as a ulimit.
ToolRun RunDump(const std::vector<std::string>& words, const std::string& shellFirst = "");

std::string Md5Of(const void* data, size_t bytes);

struct PngImage {
    uint32_t width = 0, height = 0;
    int colourType = -1;
    std::vector<uint8_t> pixels, palette;  // pixels as stored: rows of width x channels bytes
};

// Reads an 8-bit PNG back with libpng; false when it cannot.
bool ReadPng(const std::string& path, PngImage* image);
