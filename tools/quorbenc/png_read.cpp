/*
 * Turns one PNG file into a PngPicture, either palette indices with their palette or 8-bit RGB
 * laid over black. The signature is checked first; then, unless quick is false, a file of moderate
 * size is loaded whole and offered to DecodeCommonPng. When that declines, the file is rewound and
 * libpng reads it from the start. An error inside libpng leaves ReadInto by longjmp, and its text
 * travels in ReadState to the message ReadPng gives its caller.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "png_frames.h"
#include "png_quick.h"

namespace {

// Owned by ReadPng rather than ReadInto, so that the row pointers are still freed when longjmp
// cuts ReadInto short.
struct ReadState {
    std::jmp_buf jump;
    char message[200] = "";
    std::vector<png_bytep> rows;
};

void OnError(png_structp png, png_const_charp text) {
    ReadState* state = static_cast<ReadState*>(png_get_error_ptr(png));
    // Copied before the jump, and cut to 199 characters if longer. libpng requires that its error
    // handler never return.
    std::snprintf(state->message, sizeof state->message, "%s", text);
    std::longjmp(state->jump, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Everything that changes after setjmp lives behind pointers, so that it is
// intact when libpng jumps back on an error.
bool ReadInto(std::FILE* file, PngPicture* picture, ReadState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(state->jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    if (width < 1 || height < 1 || width > 4096 || height > 4096) {
        std::snprintf(state->message, sizeof state->message, "size %ux%u is outside 1x1 to 4096x4096",
                      unsigned(width), unsigned(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    picture->width = width;
    picture->height = height;
    picture->palettised = colourType == PNG_COLOR_TYPE_PALETTE;
    size_t channels = 3;
    bool transparent = false;
    if (picture->palettised) {
        // Pixels of 1, 2 or 4 bits share bytes in the file; unpacking gives each index a byte of
        // its own, its value unchanged.
        if (depth < 8) png_set_packing(png);
        png_colorp entries = nullptr;
        int count = 0;
        // Indices beyond the entries the file supplies come out black.
        picture->palette.fill(0);
        if (png_get_PLTE(png, info, &entries, &count)) {
            for (int i = 0; i < count && i < 256; ++i) {
                picture->palette[3 * i] = entries[i].red;
                picture->palette[3 * i + 1] = entries[i].green;
                picture->palette[3 * i + 2] = entries[i].blue;
            }
        }
        channels = 1;
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        transparent = png_get_valid(png, info, PNG_INFO_tRNS) || (colourType & PNG_COLOR_MASK_ALPHA);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        // Alpha, the file's own or made from tRNS, takes a fourth byte per pixel until
        // LayOverBlack removes it.
        if (transparent) channels = 4;
    }
    png_set_interlace_handling(png);
    // Every conversion must be requested before this call, which settles the row layout that
    // channels stands for below.
    png_read_update_info(png, info);
    std::vector<uint8_t>& pixels = picture->palettised ? picture->indices : picture->rgb;
    pixels.resize(size_t(width) * height * channels);  // every byte is read into
    state->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = pixels.data() + size_t(y) * width * channels;
    png_read_image(png, state->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    if (transparent) {
        // In place: 100 pixels shrink from 400 bytes to 300, and the resize drops the tail.
        LayOverBlack(pixels.data(), size_t(width) * height, pixels.data());
        pixels.resize(size_t(width) * height * 3);
    }
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture* picture, std::string* error, bool quick) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": cannot open the file";
        return false;
    }
    unsigned char signature[8] = {};
    bool isPng = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
    if (!isPng) {
        std::fclose(file);
        *error = path + ": not a PNG file";
        return false;
    }
    // Most frames are read whole and decoded straight from their bytes.
    constexpr long kQuickFileBytes = 64l << 20;
    thread_local std::vector<uint8_t> bytes;
    long length = -1;
    // An empty file, one over 64 MiB or one that cannot be sought goes straight to libpng.
    if (quick && std::fseek(file, 0, SEEK_END) == 0 && (length = std::ftell(file)) > 0 && length <= kQuickFileBytes) {
        bytes.resize(size_t(length));
        std::rewind(file);
        if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
            DecodeCommonPng(bytes.data(), bytes.size(), picture)) {
            std::fclose(file);
            return true;
        }
    }
    // libpng checks the signature itself, so it must start at byte 0. It reads from the file, as
    // DecodeCommonPng may have changed the bytes in memory.
    std::rewind(file);
    ReadState state;
    bool ok = ReadInto(file, picture, &state);
    std::fclose(file);
    // The message stays empty when libpng's structures could not be created.
    if (!ok) *error = path + ": " + (state.message[0] ? state.message : "could not read the PNG");
    return ok;
}
