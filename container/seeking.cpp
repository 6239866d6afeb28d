// Reading the current frame's record, and moving to another frame.
#include <cstring>

#include "container/container.h"
#include "container/record_access.h"
#include "platform/platform.h"
#include "sound/track_setup.h"

namespace {

constexpr uint32_t kBlock = 4096;

bool Preloaded(const Quorb* handle) { return (handle->OpenFlags & QUORB_OPEN_PRELOAD) != 0; }

uint32_t TableSize(const Quorb* handle, uint32_t frame) {
    return frame < FrameTableEntries(handle) ? handle->FrameSizes[frame] : 0;
}

// Where frame's record starts, counted from the first record.
uint32_t RecordOffset(const Quorb* handle, uint32_t frame) {
    uint32_t entries = FrameTableEntries(handle);
    if (frame > entries) frame = entries;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < frame; ++i) offset += handle->FrameSizes[i];
    return offset;
}

// Drops k bytes from the front of the ring.
void SkipInRing(Quorb* handle, uint32_t k) {
    handle->RingFill -= k;
    size_t position = static_cast<size_t>(handle->RingRead - handle->RingBase) + k;
    size_t area = static_cast<size_t>(handle->RingEnd - handle->RingBase);
    if (position >= area) {
        position -= area;
        handle->RingEnd = handle->RingBase + handle->RingSize;
    }
    handle->RingRead = handle->RingBase + position;
    // An emptied ring starts again at its base, as after a read that empties
    // it; otherwise a write position left at the end of the pass would put
    // the next block where the read position does not look.
    if (handle->RingFill == 0) handle->RingRead = handle->RingWrite = handle->RingBase;
}

}  // namespace

void BoundCurrentRecord(Quorb* handle) {
    uintptr_t offset = reinterpret_cast<uintptr_t>(handle->Record) - reinterpret_cast<uintptr_t>(handle->RecordBuffer);
    bool outside = false;
    if (offset > handle->RecordBufferSize) {
        offset = handle->RecordBufferSize;
        handle->Record = handle->RecordBuffer + offset;
        outside = true;
    }
    uint32_t room = handle->RecordBufferSize - static_cast<uint32_t>(offset);
    uint32_t size = Preloaded(handle) ? TableSize(handle, handle->FrameNumber) : handle->RecordSize;
    if (size > room) {
        size = room;
        outside = true;
    }
    handle->RecordSize = size;
    if (outside) handle->ReadError = 1;
}

void ReadFrameRecord(Quorb* handle) {
    if (Preloaded(handle)) {
        BoundCurrentRecord(handle);
        return;
    }
    handle->Record = handle->RecordBuffer;
    uint32_t size = TableSize(handle, handle->FrameNumber);
    bool tooLarge = size > handle->RecordBufferSize;
    if (tooLarge) size = handle->RecordBufferSize;
    handle->RecordSize = size;
    uint32_t got = ReadData(handle, handle->RecordBuffer, size);
    // Decoders may look at every byte of the record and 8 past it.
    if (got < size) std::memset(handle->RecordBuffer + got, 0, size - got);
    if (tooLarge) handle->ReadError = 1;
}

void SeekFrame(Quorb* handle) {
    if (handle->FrameNumber == 0) {
        std::memset(handle->Palette, 0, sizeof handle->Palette);
        RewindSoundTracks(handle);
    }
    uint32_t offset = RecordOffset(handle, handle->FrameNumber);

    if (Preloaded(handle)) {
        handle->Record = handle->RecordBuffer + (offset < handle->RecordBufferSize ? offset : handle->RecordBufferSize);
        BoundCurrentRecord(handle);
        return;
    }

    uint32_t target = handle->DataStart + offset;
    if (handle->ReadPosition <= target &&
        static_cast<uint64_t>(target) <= static_cast<uint64_t>(handle->ReadPosition) + handle->RingFill) {
        // The record starts among the bytes already read ahead.
        SkipInRing(handle, target - handle->ReadPosition);
        handle->ReadPosition = target;
        ReadFrameRecord(handle);
        return;
    }

    handle->RingRead = handle->RingWrite = handle->RingBase;
    handle->RingEnd = handle->RingBase + handle->RingSize;
    handle->RingFill = 0;
    FileSeek(handle->File, static_cast<int32_t>(target), SeekFrom::Begin);
    if (target % kBlock != 0) {
        // Back onto block boundaries with a plain read: counted and paced,
        // but not through the ring.
        uint8_t* ring = handle->RingBase;
        handle->RingBase = nullptr;
        uint32_t got = ReadData(handle, ring, kBlock - target % kBlock);
        handle->RingBase = ring;
        handle->RingWrite += got;
        handle->RingFill = got;
    }
    handle->ReadPosition = target;
    ReadFrameRecord(handle);
}
