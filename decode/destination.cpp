// QuorbSetDestination: the record of precomputed address steps, the change
// map and the 16-bit colour table of a handle's decode destination.
#include "decode/destination.h"

#include <cstring>

#include "platform/memory.h"

namespace {

void DropDescriptor(Quorb* handle) {
    if (!handle->Destination) return;
    handle->MemoryInUse -= handle->DestinationSize;
    AlignedFree(handle->Destination);
    handle->Destination = nullptr;
    handle->DestinationSize = 0;
    handle->Color16Table = nullptr;
}

}  // namespace

extern "C" void QuorbSetDestination(Quorb* handle, int32_t x, int32_t y, int32_t pitch, int32_t bufferHeight,
                                    void* buffer, uint32_t format) {
    if (!handle) return;
    if (!buffer) {
        DropDescriptor(handle);
        return;
    }

    const bool doubled = (handle->OpenFlags & QUORB_OPEN_SCALING_DOUBLE) != 0 &&
                         (handle->OpenFlags & QUORB_OPEN_SCALING_MASK) != QUORB_OPEN_SCALING_NONE;
    const bool interlaced = (handle->OpenFlags & QUORB_OPEN_SCALING_MASK) == QUORB_OPEN_SCALING_INTERLACE;
    const bool scaled = doubled || interlaced;
    const uint8_t formatCode = static_cast<uint8_t>(format >> 24);
    const bool sixteenBit = (format & 0xC0000000u) != 0;

    const int32_t pixelBytes = sixteenBit ? 2 : 1;
    const int32_t lastRow = doubled ? 7 : 3;  // L: the last destination row of a block
    const int32_t rowPitch = interlaced ? 2 * pitch : pitch;
    const bool bottomUp = (format & QUORB_DEST_BOTTOM_UP) != 0;
    const int32_t rowStep = bottomUp ? -rowPitch : rowPitch;
    const uint32_t width = handle->Width;
    const uint32_t decodedHeight = scaled ? handle->Height / 2 : handle->Height;

    // A frame so large that its map would not fit a 32-bit record size
    // cannot be decoded; it gets no descriptor.
    if (uint64_t(width) * decodedHeight > 0xFFFFFFFFull - 1024) {
        DropDescriptor(handle);
        return;
    }
    const uint32_t size = DestinationRecordSize(width, decodedHeight, sixteenBit);

    DestinationDescriptor* old = handle->Destination;
    uint16_t* oldTable = handle->Color16Table;
    DestinationDescriptor* descriptor = old;
    DestinationDescriptor* toFree = nullptr;
    if (!old || old->kind != 1 || handle->DestinationSize < size) {
        if (old) {
            handle->MemoryInUse -= handle->DestinationSize;
            toFree = old;
        }
        descriptor = static_cast<DestinationDescriptor*>(CountedAlloc(handle, size));
        if (!descriptor) {
            // As for every counted block, the count stays on the handle.
            if (toFree) AlignedFree(toFree);
            handle->Destination = nullptr;
            handle->DestinationSize = 0;
            handle->Color16Table = nullptr;
            return;
        }
        std::memset(descriptor, 0, size);
        handle->DestinationSize = size;
    }

    uint16_t* table = nullptr;
    if (sixteenBit) {
        table = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(descriptor) + size - 512);
        if (oldTable) std::memmove(table, oldTable, 512);
    }
    handle->Destination = descriptor;
    handle->Color16Table = table;
    handle->DestinationX = x;
    handle->DestinationY = y;

    const int32_t row = bottomUp ? bufferHeight - y - 1 : y;
    descriptor->kind = 1;
    descriptor->doubledRows = doubled ? 1 : 0;
    descriptor->formatCode = formatCode;
    descriptor->start = static_cast<uint8_t*>(buffer) + intptr_t(x) * pixelBytes + intptr_t(pitch) * row;
    descriptor->blocksPerRow = width / 4;
    descriptor->blockRows = decodedHeight / 4;
    descriptor->blockStepBack = rowStep * lastRow - 4 * pixelBytes;
    descriptor->bandStepBack = rowStep * lastRow;
    descriptor->rowStep = rowStep;
    // Measured from the end of the last whole block, so that a width that is
    // not a multiple of 4 does not shift the next block row.
    descriptor->bandStep = rowStep * (lastRow + 1) - int32_t(descriptor->blocksPerRow * 4) * pixelBytes;
    descriptor->width = width;
    descriptor->decodedHeight = decodedHeight;

    if (toFree) AlignedFree(toFree);
}
