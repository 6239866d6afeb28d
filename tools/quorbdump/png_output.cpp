/*
 * Writes the picture through libpng, which reports errors by jumping back to the setjmp point
 * instead of returning. PngWriter owns the file and the libpng structures, so each return releases
 * what was acquired up to then.
 */
#include "png_output.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct PngWriter {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() {
        // info may still be null if its creation failed, and libpng is then given no info pointer.
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

}  // namespace

bool WritePngImage(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                   size_t pitch, const uint8_t* palette, std::string* error) {
    PngWriter w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) {
        *error = "cannot write " + path;
        return false;
    }
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png) w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) {
        *error = "no memory for " + path;
        return false;
    }
    // colours and rows are built before setjmp, so a jump back does not skip their destructors;
    // keep new objects of this kind above it as well.
    std::vector<png_color> colours(256);
    if (palette)
        for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + size_t(y) * pitch);
    if (setjmp(png_jmpbuf(w.png))) {
        *error = "cannot write " + path;
        return false;
    }
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, width, height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(w.png, w.info, colours.data(), 256);
    png_write_info(w.png, w.info);
    png_write_image(w.png, rows.data());
    png_write_end(w.png, nullptr);
    // Buffered bytes may fail only when flushed, and the destructor ignores the result of fclose,
    // so a full disk has to be noticed here.
    if (std::fflush(w.file) != 0 || std::ferror(w.file)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
