/*
 * Portable loops that copy, key, merge and enlarge rectangles of 8-bit pixels, the 16-bit ones
 * turning each source byte into a colour through a table. The four unscaled 8-bit functions step
 * by remainders, the bytes between one row's end and the next row's start, while those taking
 * ScaleRows step by whole pitches in bytes. The 2x loops advance the destination by two pitches
 * per source row, and the interlaced ones write just the first row of each pair. No state is kept
 * between calls.
 */
#include <cstring>

#include "blit/pixel_access.h"
#include "blit/row_loops.h"

void CopyRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
               ptrdiff_t srcRemainder, int32_t width, int32_t height) {
    // Widening both factors before multiplying keeps a large area from overflowing 32 bits. A zero
    // or negative height falls through to the loop, which then makes no pass.
    if (destRemainder == 0 && srcRemainder == 0 && width > 0 && height > 0) {
        // Rows follow each other without gaps in both buffers: one copy.
        std::memcpy(dest, src, static_cast<size_t>(width) * static_cast<size_t>(height));
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(dest, src, static_cast<size_t>(width));
        // memcpy leaves the pointers at the row's start, so width is added along with the
        // remainder.
        dest += width + destRemainder;
        src += width + srcRemainder;
    }
}

void TransRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                ptrdiff_t srcRemainder, int32_t width, int32_t height, uint8_t key) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, ++dest, ++src)
            if (*src != key) *dest = *src;
        // The pixel loop has already moved both pointers by width, so the remainder alone reaches
        // the next row.
        dest += destRemainder;
        src += srcRemainder;
    }
}

// The mask byte alone decides: a source pixel equal to key is still copied where the mask differs
// from it. The mask is laid out like the source and so shares srcRemainder.
void MaskRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
               ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width, int32_t height,
               uint8_t key) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, ++dest, ++src, ++mask)
            if (*mask != key) *dest = *src;
        dest += destRemainder;
        src += srcRemainder;
        mask += srcRemainder;
    }
}

// Unlike the two keyed loops above, this writes every destination pixel, and back must have the
// source's row layout.
void MergeRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                ptrdiff_t srcRemainder, const uint8_t* back, int32_t width, int32_t height,
                uint8_t key) {
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x, ++dest, ++src, ++back) *dest = *src != key ? *src : *back;
        dest += destRemainder;
        src += srcRemainder;
        back += srcRemainder;
    }
}

// The scaling loops read four source pixels per 32-bit load and finish the
// row one pixel at a time.

void DoubleRows8(const ScaleRows& rows) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        int32_t x = 0;
        for (; x + 4 <= rows.width; x += 4) {
            const uint32_t four = Load32(src + x);
            const uint32_t a = four & 0xFF, b = (four >> 8) & 0xFF;
            const uint32_t c = (four >> 16) & 0xFF, d = four >> 24;
            // Spreading two pixels to bytes 0 and 2 leaves room for the multiplication to copy
            // each into the byte above without carries: a = 0x12 and b = 0x34 give 0x00340012,
            // then 0x34341212.
            const uint32_t first = (a | b << 16) * 0x101u;
            const uint32_t second = (c | d << 16) * 0x101u;
            Store32(upper + 2 * x, first);
            Store32(upper + 2 * x + 4, second);
            Store32(lower + 2 * x, first);
            Store32(lower + 2 * x + 4, second);
        }
        // Takes the zero to three pixels left over, so no load passes the row's end.
        for (; x < rows.width; ++x) {
            const uint8_t p = src[x];
            upper[2 * x] = upper[2 * x + 1] = lower[2 * x] = lower[2 * x + 1] = p;
        }
        upper += 2 * rows.destPitch;
        src += rows.srcPitch;
    }
}

// Destination row 2y + 1 keeps its old contents.
void InterlaceRows8(const ScaleRows& rows) {
    uint8_t* dest = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        int32_t x = 0;
        for (; x + 4 <= rows.width; x += 4) {
            const uint32_t four = Load32(src + x);
            Store32(dest + 2 * x, ((four & 0xFF) | ((four >> 8) & 0xFF) << 16) * 0x101u);
            Store32(dest + 2 * x + 4, (((four >> 16) & 0xFF) | (four >> 24) << 16) * 0x101u);
        }
        for (; x < rows.width; ++x) dest[2 * x] = dest[2 * x + 1] = src[x];
        dest += 2 * rows.destPitch;
        src += rows.srcPitch;
    }
}

void MapRows16(const ScaleRows& rows, const uint16_t* colors) {
    uint8_t* dest = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        int32_t x = 0;
        for (; x + 4 <= rows.width; x += 4) {
            const uint32_t four = Load32(src + x);
            // The second colour is widened to unsigned before the shift, since a promoted int
            // would overflow for colours from 0x8000 up.
            Store32(dest + 2 * x, colors[four & 0xFF] | uint32_t{colors[(four >> 8) & 0xFF]} << 16);
            Store32(dest + 2 * x + 4,
                    colors[(four >> 16) & 0xFF] | uint32_t{colors[four >> 24]} << 16);
        }
        for (; x < rows.width; ++x) Store16(dest + 2 * x, colors[src[x]]);
        dest += rows.destPitch;
        src += rows.srcPitch;
    }
}

namespace {

// Both 16-bit 2x modes; `lowerToo` says whether row 2y + 1 is written.
void DoubleRows16Plain(const ScaleRows& rows, const uint16_t* colors, bool lowerToo) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        // Computed in both modes, but written through only when lowerToo is set.
        uint8_t* lower = upper + rows.destPitch;
        int32_t x = 0;
        for (; x + 4 <= rows.width; x += 4) {
            const uint32_t four = Load32(src + x);
            for (int k = 0; k < 4; ++k) {
                // The unsigned factor repeats the colour in both halves, so 0xF800 becomes
                // 0xF800F800. One source pixel thus fills four destination bytes, hence the
                // offsets of 4 * (x + k).
                const uint32_t pair = colors[(four >> (8 * k)) & 0xFF] * 0x10001u;
                Store32(upper + 4 * (x + k), pair);
                if (lowerToo) Store32(lower + 4 * (x + k), pair);
            }
        }
        for (; x < rows.width; ++x) {
            const uint32_t pair = colors[src[x]] * 0x10001u;
            Store32(upper + 4 * x, pair);
            if (lowerToo) Store32(lower + 4 * x, pair);
        }
        upper += 2 * rows.destPitch;
        src += rows.srcPitch;
    }
}

}  // namespace

void DoubleRows16(const ScaleRows& rows, const uint16_t* colors) {
    DoubleRows16Plain(rows, colors, true);
}

void InterlaceRows16(const ScaleRows& rows, const uint16_t* colors) {
    DoubleRows16Plain(rows, colors, false);
}
