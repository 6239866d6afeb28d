// A decoded 8-bit picture with its palette applied: four bytes a pixel,
// red, green, blue and an opaque alpha, as a canvas's image data holds them.
#pragma once

#include <cstdint>
#include <vector>

struct RgbaPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;

    void Resize(uint32_t w, uint32_t h);
    // indices: height rows of width palette indices; palette: 256 RGB triples.
    void Paint(const uint8_t* indices, const uint8_t* palette);
};
