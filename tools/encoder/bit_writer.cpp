/*
 * Empties the pending bits low byte first, then hands the byte vector over by move.
 */
#include "bit_writer.h"

#include <utility>

namespace quorbenc {

std::vector<uint8_t> FinishBits(BitWriter& writer, size_t multiple) {
    while (writer.pendingCount > 0) {
        writer.bytes.push_back(uint8_t(writer.pending));
        writer.pending >>= 8;
        // The count is unsigned, so the last partial byte sets it to 0 instead of wrapping.
        writer.pendingCount = writer.pendingCount > 8 ? writer.pendingCount - 8 : 0;
    }
    writer.pending = 0;
    writer.pendingCount = 0;
    if (multiple > 1) {
        while (writer.bytes.size() % multiple) writer.bytes.push_back(0);
    }
    return std::move(writer.bytes);
}

}  // namespace quorbenc
