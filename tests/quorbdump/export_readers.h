// Reading back what quorbdump export wrote, with the formats' own
// libraries: giflib for GIF, libwebm's parser with libvpx's VP9 decoder
// and libopus for WebM, and a plain reader for Y4M.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoder/encoder.h"

// The frames a player shows of an encoder input: the stored area of each
// picture (whole 4 x 4 blocks; zero beyond), the height scaling applied
// (double: every line twice; interlace: every other line, the others
// zero), and each pixel's colour from the stored palette.
struct ShownPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
};
std::vector<ShownPicture> ShownPictures(const quorbenc::EncoderInput& input);

struct GifMovie {
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> canvases;  // RGB after each frame
    std::vector<int> delays;                     // centiseconds
    std::vector<bool> localTable;
    std::vector<uint32_t> areas;                 // pixels each frame stores
    bool loops = false;
    std::string error;
};
GifMovie ReadGif(const std::string& path);

struct WebmMovie {
    uint32_t width = 0, height = 0;            // of the track entry
    std::vector<std::vector<uint8_t>> lumas;   // decoded Y planes, width x height
    std::vector<uint64_t> frameMilliseconds;
    std::vector<uint32_t> frameWidths, frameHeights;
    std::vector<std::vector<uint8_t>> chroma;  // decoded U then V planes
    bool fullChroma = false;                   // 4:4:4
    bool hasAudio = false;
    uint32_t audioChannels = 0;
    uint64_t audioSamples = 0;  // decoded 48 kHz sample frames after the pre-skip
    double durationMilliseconds = 0;
    std::string error;
};
WebmMovie ReadWebm(const std::string& path);

struct Y4mMovie {
    std::string header;
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames;  // the planes of each frame
    std::string error;
};
Y4mMovie ReadY4m(const std::string& path);
Y4mMovie ParseY4m(const std::string& bytes);

// Luma PSNR in dB of a decoded plane against the exact one; 99 when equal.
double LumaPsnr(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& exact);
// The exact luma and chroma of a shown picture (BT.601, studio range).
std::vector<uint8_t> ExactLuma(const ShownPicture& picture);
