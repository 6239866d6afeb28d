// Copies between graphics buffers. The destination is walked forward in
// memory; the source (and a mask or back buffer, which share its layout)
// steps up or down the image to match, so every combination of row orders
// copies the picture upright. Row numbers are 16-bit.
#include "blit/row_loops.h"
#include "blit/graphics_buffer_record.h"
#include "quorb/quorbblit.h"

namespace {

// The walk over one rectangle, worked out by PlanBufferRows; its fields are set only when that
// returns true.
struct BufferRows {
    uint8_t* dest;
    ptrdiff_t destRemainder;
    const uint8_t* src;
    ptrdiff_t srcRemainder;
    // Signed distance between source rows: negative when source and destination are stored in
    // opposite orders.
    ptrdiff_t srcStep;
    uint16_t srcFirstImageRow;  // image row of the source's first row walked
    int32_t srcX;
};

uint16_t MemoryRow(const GraphicsBuffer* buffer, uint16_t imageRow) {
    // In a bottom-up buffer of height 200, image row 0 is memory row 199. The cast keeps the
    // result a 16-bit row number.
    return buffer->bottomUp ? static_cast<uint16_t>(buffer->height - 1u - imageRow) : imageRow;
}

const uint8_t* RowStart(const GraphicsBuffer* buffer, uint16_t imageRow, int32_t x) {
    // One byte per pixel, so x is added as it is.
    return buffer->pixels + static_cast<ptrdiff_t>(MemoryRow(buffer, imageRow)) * buffer->pitch + x;
}

bool PlanBufferRows(GraphicsBuffer* dest, int32_t destX, int32_t destY, const GraphicsBuffer* src,
                    int32_t srcX, int32_t srcY, int32_t width, int32_t height, BufferRows* rows) {
    // Checked before anything is read from the buffers or written to rows; callers then return
    // without drawing.
    if (!dest || !src || width <= 0 || height <= 0) return false;
    // A bottom-up destination starts at the rectangle's last image row,
    // which comes first in its memory.
    const uint16_t lastRowOffset = dest->bottomUp ? static_cast<uint16_t>(height - 1) : 0;
    // For a bottom-up destination of height 200, destY 10 and height 20 give image row 29, which
    // is memory row 170. Walking forward 20 rows ends at memory row 189, image row 10.
    const uint16_t destFirstImageRow = static_cast<uint16_t>(destY + lastRowOffset);
    // The source skips by the same amount whatever its own order, so both sides start on the same
    // row of the picture.
    rows->srcFirstImageRow = static_cast<uint16_t>(srcY + lastRowOffset);
    rows->srcX = srcX;

    // RowStart returns a const pointer for the sources' sake; the destination came in writable, so
    // the cast only restores that.
    rows->dest = const_cast<uint8_t*>(RowStart(dest, destFirstImageRow, destX));
    rows->destRemainder = static_cast<ptrdiff_t>(dest->pitch) - width;
    rows->src = RowStart(src, rows->srcFirstImageRow, srcX);
    const bool sameOrder = (dest->bottomUp != 0) == (src->bottomUp != 0);
    rows->srcStep = sameOrder ? static_cast<ptrdiff_t>(src->pitch) : -static_cast<ptrdiff_t>(src->pitch);
    // With opposite orders, pitch 320 and width 100 this is -420: back over the 100 bytes just
    // read, then one row up in memory.
    rows->srcRemainder = rows->srcStep - width;
    return true;
}

// A mask or back buffer must share the source's row order and pitch; it is
// read at the source's image position.
const uint8_t* ThirdBufferStart(const GraphicsBuffer* src, const GraphicsBuffer* third,
                                const BufferRows& rows) {
    // The loops get only a start address for the third buffer and no remainder of its own, so it
    // has to step exactly like the source. Heights may differ, since RowStart uses the third
    // buffer's own.
    if (!third || (third->bottomUp != 0) != (src->bottomUp != 0) || third->pitch != src->pitch)
        return nullptr;
    return RowStart(third, rows.srcFirstImageRow, rows.srcX);
}

}  // namespace

extern "C" void QUORB_BLIT_CALL QuorbBufferToBuffer(GraphicsBuffer* dest, int32_t destX,
                                                    int32_t destY, const GraphicsBuffer* src,
                                                    int32_t srcX, int32_t srcY, int32_t width,
                                                    int32_t height) {
    BufferRows rows;
    if (!PlanBufferRows(dest, destX, destY, src, srcX, srcY, width, height, &rows)) return;
    // Copies every pixel, and works without a BlitContext, as do the keyed versions below.
    CopyRows8(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder, width, height);
}

extern "C" void QUORB_BLIT_CALL QuorbBufferToBufferTrans(GraphicsBuffer* dest, int32_t destX,
                                                         int32_t destY, const GraphicsBuffer* src,
                                                         int32_t srcX, int32_t srcY, int32_t width,
                                                         int32_t height,
                                                         uint32_t transparentColor) {
    BufferRows rows;
    if (!PlanBufferRows(dest, destX, destY, src, srcX, srcY, width, height, &rows)) return;
    // The rows are planned as for the plain copy; only the low byte of the key is passed on.
    TransRows8Best(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder, width, height,
                   static_cast<uint8_t>(transparentColor));
}

extern "C" void QUORB_BLIT_CALL QuorbBufferToBufferMask(GraphicsBuffer* dest, int32_t destX,
                                                        int32_t destY, const GraphicsBuffer* src,
                                                        int32_t srcX, int32_t srcY, int32_t width,
                                                        int32_t height, uint32_t transparentColor,
                                                        const GraphicsBuffer* mask) {
    BufferRows rows;
    if (!PlanBufferRows(dest, destX, destY, src, srcX, srcY, width, height, &rows)) return;
    const uint8_t* maskStart = ThirdBufferStart(src, mask, rows);
    // A missing or mismatched mask draws nothing at all, rather than falling back to an unmasked
    // copy.
    if (!maskStart) return;
    MaskRows8Best(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder, maskStart, width,
                  height, static_cast<uint8_t>(transparentColor));
}

extern "C" void QUORB_BLIT_CALL QuorbBufferToBufferMerge(GraphicsBuffer* dest, int32_t destX,
                                                         int32_t destY, const GraphicsBuffer* src,
                                                         int32_t srcX, int32_t srcY, int32_t width,
                                                         int32_t height, uint32_t transparentColor,
                                                         const GraphicsBuffer* back) {
    BufferRows rows;
    if (!PlanBufferRows(dest, destX, destY, src, srcX, srcY, width, height, &rows)) return;
    // The back buffer is read at srcX and srcY, not at the destination position, so it must line
    // up with the source image.
    const uint8_t* backStart = ThirdBufferStart(src, back, rows);
    if (!backStart) return;
    MergeRows8Best(rows.dest, rows.destRemainder, rows.src, rows.srcRemainder, backStart, width,
                   height, static_cast<uint8_t>(transparentColor));
}
