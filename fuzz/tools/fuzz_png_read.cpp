// Any bytes as a PNG frame for the encoder: read as quorbenc reads a frame
// file, and every pixel of a picture it accepts looked at once, so that the
// sanitizers see a buffer shorter than its size says.
#include <cstdint>
#include <cstdlib>

#include "fuzz/input_file.h"
#include "png_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = WriteInputFile("fuzz_png", data, size);
    if (!path) return 0;
    PngPicture picture;
    std::string error;
    if (!ReadPng(path, &picture, &error)) return 0;
    const std::vector<uint8_t>& pixels = picture.palettised ? picture.indices : picture.rgb;
    if (pixels.size() != size_t(picture.width) * picture.height * (picture.palettised ? 1 : 3)) std::abort();
    volatile uint8_t sum = 0;
    for (uint8_t pixel : pixels) sum = uint8_t(sum + pixel);
    return 0;
}
