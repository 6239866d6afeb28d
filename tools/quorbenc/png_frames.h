// PNG frames: palettised PNGs are taken as they are, true-colour ones are
// reduced to 256 colours with libimagequant (one palette per frame, per
// scene or for the whole file).
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "tools/encoder/encoder.h"

struct PngPicture {
    uint32_t width = 0, height = 0;
    bool palettised = false;
    std::vector<uint8_t> indices;  // palettised: one byte per pixel
    quorbenc::Palette palette{};
    std::vector<uint8_t> rgba;     // true colour: four bytes per pixel
};

bool ReadPng(const std::string& path, PngPicture* picture, std::string* error);

// Reads every file and turns it into a frame; error names the file.
bool LoadPngFrames(const EncodeOptions& options, std::vector<quorbenc::EncoderFrame>* frames, uint32_t* width,
                   uint32_t* height, std::string* error);
