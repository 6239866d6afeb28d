// QuorbBlit and its keyed and fill relatives: work out the first addresses
// and hand the rows to the loops of the context's mode.
#include "blit/blit_context.h"
#include "blit/cpu_features.h"
#include "blit/pixel_access.h"
#include "blit/row_loops.h"

namespace {

ptrdiff_t Offset(int32_t pitch, int32_t x, int32_t y) {
    // The row is widened before multiplying, so the product is formed at pointer width. A negative
    // pitch works as well: pitch -640, x 10, y 2 gives -1270.
    return static_cast<ptrdiff_t>(y) * pitch + x;
}

// Negative sizes count as empty, so the row loops are entered only with at least one pixel and one
// row.
bool IsEmpty(int32_t width, int32_t height) { return width <= 0 || height <= 0; }

// Destination address of the first written pixel; positions are in source
// pixels and scale with the picture.
uint8_t* FirstDestPixel(uint32_t mode, uint8_t* base, int32_t pitch, int32_t x, int32_t y) {
    // Doubling modes move two destination rows per source row, and 16-bit modes two bytes per
    // pixel. With pitch 1280, x 10 and y 5, mode 6 starts at byte 6420, while mode 7 starts at 2 *
    // (6400 + 20) = 12840, which is row 10, pixel 20.
    switch (mode) {
        case 0: return base + Offset(pitch, x, y);
        case 6: return base + Offset(pitch, 2 * x, y);
        case 7: case 8: case 9: return base + 2 * Offset(pitch, 2 * x, y);
        default: return base + 2 * Offset(pitch, x, y);
    }
}

// Addresses for the 8-bit keyed loops. A remainder is what is left to add after width bytes of a
// row to reach the start of the next.
struct KeyedRows {
    uint8_t* dest;
    ptrdiff_t destRemainder;
    const uint8_t* src;
    ptrdiff_t srcRemainder;
    ptrdiff_t srcOffset;  // where the mask or back buffer starts, too
};

KeyedRows PlanKeyedRows(void* destBase, int32_t destPitch, int32_t destX, int32_t destY,
                        const void* srcBase, int32_t srcPitch, int32_t srcX, int32_t srcY,
                        int32_t width) {
    KeyedRows rows;
    rows.dest = static_cast<uint8_t*>(destBase) + Offset(destPitch, destX, destY);
    // With pitch 320 and width 100 the remainder is 220.
    rows.destRemainder = static_cast<ptrdiff_t>(destPitch) - width;
    // Kept on its own because the mask or back buffer is entered at the same offset as the source.
    rows.srcOffset = Offset(srcPitch, srcX, srcY);
    rows.src = static_cast<const uint8_t*>(srcBase) + rows.srcOffset;
    rows.srcRemainder = static_cast<ptrdiff_t>(srcPitch) - width;
    return rows;
}

}  // namespace

extern "C" void QUORB_BLIT_CALL QuorbBlit(BlitContext* context, void* destBase, int32_t destPitch,
                                          int32_t destX, int32_t destY, const void* srcBase,
                                          int32_t srcPitch, int32_t srcX, int32_t srcY,
                                          int32_t width, int32_t height) {
    // Returns before any address is formed. The tables are used as they stand: QuorbBlitSetPalette
    // and QuorbBlitSetFlags refresh them, so no blit has to build one.
    if (IsEmpty(width, height)) return;
    const uint32_t mode = context->mode;
    ScaleRows rows;
    rows.dest = FirstDestPixel(mode, static_cast<uint8_t*>(destBase), destPitch, destX, destY);
    rows.destPitch = destPitch;
    rows.src = static_cast<const uint8_t*>(srcBase) + Offset(srcPitch, srcX, srcY);
    rows.srcPitch = srcPitch;
    // Width and height stay in source pixels, even in the modes that double the picture.
    rows.width = width;
    rows.height = height;

    switch (mode) {
        case 0:
            // The plain copy takes remainders, unlike the scaling loops, which get whole pitches
            // in ScaleRows.
            CopyRows8(rows.dest, destPitch - static_cast<ptrdiff_t>(width), rows.src,
                      srcPitch - static_cast<ptrdiff_t>(width), width, height);
            break;
        // UseVectorLoops is asked again on each blit, so the choice is not stored in the context.
        case 1: UseVectorLoops() ? DoubleRows8Vector(rows) : DoubleRows8(rows); break;
        case 2: UseVectorLoops() ? InterlaceRows8Vector(rows) : InterlaceRows8(rows); break;
        case 3:
            // In mode 3 the pair table holds one-byte entries; mode 9 reads the same memory as
            // 16-bit entries through PairTable16.
            UseVectorLoops() ? SmoothRows8Vector(rows, context->pairTable) : SmoothRows8(rows, context->pairTable);
            break;
        case 6:
            UseVectorLoops() ? MapRows16Vector(rows, context->colorTable) : MapRows16(rows, context->colorTable);
            break;
        case 7:
            UseVectorLoops() ? DoubleRows16Vector(rows, context->colorTable)
                             : DoubleRows16(rows, context->colorTable);
            break;
        case 8:
            UseVectorLoops() ? InterlaceRows16Vector(rows, context->colorTable)
                             : InterlaceRows16(rows, context->colorTable);
            break;
        case 9:
            // The vector loop also needs the palette and the pixel layout. The layout comes from
            // pairTableFormat, the format the pair table was last built for, so the two agree.
            UseVectorLoops() ? SmoothRows16Vector(rows, PairTable16(context), context->palette,
                                                  context->pairTableFormat == BlitFormatRgb16)
                             : SmoothRows16(rows, PairTable16(context));
            break;
        default: break;
    }
}

extern "C" void QUORB_BLIT_CALL QuorbBlitTrans(BlitContext* context, void* destBase,
                                               int32_t destPitch, int32_t destX, int32_t destY,
                                               const void* srcBase, int32_t srcPitch,
                                               int32_t srcX, int32_t srcY, int32_t width,
                                               int32_t height, uint32_t transparentColor) {
    // Keyed blits work only in mode 0, unscaled 8-bit; in another mode the destination is left
    // untouched.
    if (IsEmpty(width, height) || context->mode != 0) return;
    const KeyedRows rows =
        PlanKeyedRows(destBase, destPitch, destX, destY, srcBase, srcPitch, srcX, srcY, width);
    // Only the low byte of the key counts, so 0x1FF acts as 0xFF.
    TransRows8Best(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder, width, height,
                   static_cast<uint8_t>(transparentColor));
}

extern "C" void QUORB_BLIT_CALL QuorbBlitMask(BlitContext* context, void* destBase,
                                              int32_t destPitch, int32_t destX, int32_t destY,
                                              const void* srcBase, int32_t srcPitch,
                                              int32_t srcX, int32_t srcY, int32_t width,
                                              int32_t height, uint32_t transparentColor,
                                              const void* maskBase) {
    // Same limits as QuorbBlitTrans: nothing is drawn for an empty rectangle or outside mode 0.
    if (IsEmpty(width, height) || context->mode != 0) return;
    const KeyedRows rows =
        PlanKeyedRows(destBase, destPitch, destX, destY, srcBase, srcPitch, srcX, srcY, width);
    // The mask must have the source's pitch and origin. With pitch 320, srcX 8 and srcY 2, both
    // are entered at byte 648.
    MaskRows8Best(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder,
                  static_cast<const uint8_t*>(maskBase) + rows.srcOffset, width, height,
                  static_cast<uint8_t>(transparentColor));
}

extern "C" void QUORB_BLIT_CALL QuorbBlitMerge(BlitContext* context, void* destBase,
                                               int32_t destPitch, int32_t destX, int32_t destY,
                                               const void* srcBase, int32_t srcPitch,
                                               int32_t srcX, int32_t srcY, int32_t width,
                                               int32_t height, uint32_t transparentColor,
                                               const void* backBase) {
    if (IsEmpty(width, height) || context->mode != 0) return;
    const KeyedRows rows =
        PlanKeyedRows(destBase, destPitch, destX, destY, srcBase, srcPitch, srcX, srcY, width);
    // The back buffer is entered at the source's offset, not the destination's, so it has to be
    // laid out like the source picture.
    MergeRows8Best(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder,
                   static_cast<const uint8_t*>(backBase) + rows.srcOffset, width, height,
                   static_cast<uint8_t>(transparentColor));
}

extern "C" void QUORB_BLIT_CALL QuorbBlitClear(BlitContext* context, void* destBase,
                                               int32_t destPitch, int32_t x, int32_t y,
                                               int32_t width, int32_t height, int32_t color) {
    if (IsEmpty(width, height)) return;
    // A negative colour is the raw pixel -color; computed unsigned so that
    // the most negative value does not overflow.
    const uint32_t raw = 0u - static_cast<uint32_t>(color);
    uint8_t* row = static_cast<uint8_t*>(destBase);
    // The format bits alone decide here, not the mode, so position and size are destination pixels
    // even when the context doubles.
    if (context->flags & BlitFormatMask) {
        // Indices beyond the table use their low byte.
        const uint16_t pixel =
            color >= 0 ? context->colorTable[color & 0xFF] : static_cast<uint16_t>(raw);
        // Repeats the pixel in both halves, 0x7C00 becoming 0x7C007C00, so that one store writes
        // two pixels.
        const uint32_t twoPixels = pixel * 0x10001u;
        row += Offset(destPitch, 2 * x, y);
        for (int32_t r = 0; r < height; ++r, row += destPitch) {
            int32_t i = 0;
            // i counts pixels, hence the 2 * i bytes. A width of 5 stores pairs at pixels 0 and 2
            // and leaves pixel 4 to the single store.
            for (; i + 2 <= width; i += 2) Store32(row + 2 * i, twoPixels);
            if (i < width) Store16(row + 2 * i, pixel);
        }
    } else {
        // Here 5 and -5 both write the byte 5, and 300 keeps its low byte, 44.
        const uint8_t pixel = static_cast<uint8_t>(color >= 0 ? static_cast<uint32_t>(color) : raw);
        row += Offset(destPitch, x, y);
        for (int32_t r = 0; r < height; ++r, row += destPitch)
            std::memset(row, pixel, static_cast<size_t>(width));
    }
}
