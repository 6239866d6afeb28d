#include "web/module/rgba_picture.h"

#include <cstring>

void RgbaPicture::Resize(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    bytes.assign(size_t(w) * h * 4, 0);
}

void RgbaPicture::Paint(const uint8_t* indices, const uint8_t* palette) {
    // One 32-bit word per palette entry, so the pixel loop is a lookup and a store.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        uint8_t entry[4] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0xFF};
        std::memcpy(&colours[i], entry, 4);
    }
    size_t count = size_t(width) * height;
    uint8_t* out = bytes.data();
    for (size_t p = 0; p < count; ++p, out += 4) std::memcpy(out, &colours[indices[p]], 4);
}
