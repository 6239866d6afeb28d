#include "png_quick.h"

#include <libdeflate.h>

#include <cstring>
#include <vector>

#include "png_frames.h"

namespace {

uint32_t BigEndianWord(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool ChunkIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool Letters(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i] & ~0x20;
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

// A thread's room, kept from frame to frame.
struct QuickRoom {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::vector<uint8_t> prior;
    ~QuickRoom() {
        if (decompressor) libdeflate_free_decompressor(decompressor);
    }
};

// The inverse of PNG's per-row filters, in place; above is the row before
// as already restored (zeros for the first). The pixel to the left and the
// one above it are kept in registers, so that no byte waits for the one
// just stored. False for a filter PNG lacks.
template <size_t kBpp>
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, size_t length) {
    uint8_t left[kBpp] = {}, aboveLeft[kBpp] = {};
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = 0; i < length; i += kBpp)
            for (size_t c = 0; c < kBpp; ++c) row[i + c] = left[c] = uint8_t(row[i + c] + left[c]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i) row[i] = uint8_t(row[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < length; i += kBpp)
            for (size_t c = 0; c < kBpp; ++c)
                row[i + c] = left[c] = uint8_t(row[i + c] + ((left[c] + above[i + c]) >> 1));
        return true;
    case 4:
        // With nothing to the left the predictor is the byte above.
        for (size_t i = 0; i < length; i += kBpp)
            for (size_t c = 0; c < kBpp; ++c) {
                const int a = left[c], b = above[i + c], d = aboveLeft[c];
                const int towardsB = b - d, towardsA = a - d;
                const int pa = towardsB < 0 ? -towardsB : towardsB, pb = towardsA < 0 ? -towardsA : towardsA;
                const int both = towardsA + towardsB, pc = both < 0 ? -both : both;
                const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : d;
                row[i + c] = left[c] = uint8_t(row[i + c] + predicted);
                aboveLeft[c] = uint8_t(b);
            }
        return true;
    default:
        return false;
    }
}

}  // namespace

void LayOverBlack(const uint8_t* rgba, size_t pixels, uint8_t* rgb) {
    for (size_t p = 0; p < pixels; ++p) {
        // All four read before any is written, as rgb may be rgba.
        const unsigned r = rgba[4 * p], g = rgba[4 * p + 1], b = rgba[4 * p + 2], alpha = rgba[4 * p + 3];
        rgb[3 * p] = uint8_t((r * alpha + 127) / 255);
        rgb[3 * p + 1] = uint8_t((g * alpha + 127) / 255);
        rgb[3 * p + 2] = uint8_t((b * alpha + 127) / 255);
    }
}

bool DecodeCommonPng(uint8_t* bytes, size_t size, PngPicture* picture) {
    static const uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return false;
    thread_local QuickRoom room;
    if (!room.decompressor) return false;
    // The picture's data, gathered from its chunks over the file's own bytes.
    uint8_t* compressed = nullptr;
    size_t compressedBytes = 0;
    uint32_t width = 0, height = 0;
    size_t bpp = 0;
    bool ended = false, dataDone = false;
    for (size_t at = 8; !ended;) {
        if (size - at < 12) return false;
        const uint32_t length = BigEndianWord(bytes + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
        const uint8_t* type = bytes + at + 4;
        uint8_t* data = bytes + at + 8;
        if (!Letters(type) || libdeflate_crc32(0, type, length + 4) != BigEndianWord(data + length)) return false;
        const bool first = at == 8, isData = ChunkIs(type, "IDAT");
        at += 12 + size_t(length);
        if (first != ChunkIs(type, "IHDR")) return false;
        if (first) {
            if (length != 13) return false;
            width = BigEndianWord(data);
            height = BigEndianWord(data + 4);
            const uint8_t depth = data[8], colourType = data[9];
            if (width < 1 || height < 1 || width > 4096 || height > 4096) return false;
            if (depth != 8 || (colourType != 2 && colourType != 6) || data[10] || data[11] || data[12]) return false;
            bpp = colourType == 6 ? 4 : 3;
        } else if (isData) {
            if (dataDone) return false;  // the picture's data must come in one stretch
            // Moved down over the chunk boundaries already read.
            if (!compressed) compressed = data;
            std::memmove(compressed + compressedBytes, data, length);
            compressedBytes += length;
        } else if (ChunkIs(type, "IEND")) {
            ended = true;
        } else if (ChunkIs(type, "tRNS") || !(type[0] & 0x20)) {
            // A transparent colour, or a critical chunk other than a
            // suggested palette, is libpng's to judge.
            if (!ChunkIs(type, "PLTE") || compressed) return false;
        }
        if (compressed && !isData) dataDone = true;
    }
    // The rows are inflated into the picture's own room and made its pixels
    // in place, row by row from the top: a row's pixels never lie after
    // where its stored bytes began.
    const size_t rowBytes = size_t(width) * bpp;
    const size_t inflated = (rowBytes + 1) * height;
    std::vector<uint8_t>& rgb = picture->rgb;
    rgb.resize(inflated);
    size_t produced = 0;
    if (!compressed ||
        libdeflate_zlib_decompress(room.decompressor, compressed, compressedBytes, rgb.data(), inflated, &produced) !=
            LIBDEFLATE_SUCCESS ||
        produced != inflated)
        return false;
    room.prior.assign(rowBytes, 0);  // the row above as restored, zeros for the first
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rgb.data() + size_t(y) * (rowBytes + 1);
        const uint8_t* above = room.prior.data();
        if (!(bpp == 3 ? Unfilter<3>(row[0], row + 1, above, rowBytes) : Unfilter<4>(row[0], row + 1, above, rowBytes)))
            return false;
        std::memcpy(room.prior.data(), row + 1, rowBytes);
        uint8_t* out = rgb.data() + size_t(y) * width * 3;
        if (bpp == 3)
            std::memmove(out, row + 1, rowBytes);
        else
            LayOverBlack(row + 1, width, out);
    }
    rgb.resize(size_t(width) * height * 3);
    picture->width = width;
    picture->height = height;
    picture->palettised = false;
    return true;
}
