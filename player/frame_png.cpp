/*
 * Writes one 8-bit frame as a palettised PNG through libpng; a build without it just returns
 * false.
 */
#include "player/frame_png.h"

#ifdef QUORB_WITH_PNG
#include <png.h>

#include <cstdio>
#include <vector>

bool WritePalettePng(const char* path, const uint8_t* top, int32_t rowStep, uint32_t width, uint32_t height,
                     const uint8_t* palette) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Both vectors are built before setjmp, because a jump back from libpng must not pass over
    // their construction or destruction.
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    std::vector<png_bytep> rows(height);
    // Widening y keeps a negative step signed: with a rowStep of -320, row 2 starts 640 bytes
    // before top.
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(top + int64_t(y) * rowStep);
    bool written = false;
    // A libpng error returns here with a nonzero value, which skips the block; written is still
    // false then, as it is set after the last call that can jump.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, colours.data(), 256);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        written = true;
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // Closing flushes buffered data, so a full disk may show only here.
    if (std::fclose(file) != 0) written = false;
    if (!written) std::remove(path);
    return written;
}
#else
bool WritePalettePng(const char*, const uint8_t*, int32_t, uint32_t, uint32_t, const uint8_t*) { return false; }
#endif
