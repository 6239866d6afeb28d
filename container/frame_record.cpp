// Cutting the current frame record into its chunks, and the wrap at the end
// of the file. Chunk lengths come from the file; each is held to the record
// so that the decoders never look outside it.
#include <cstring>

#include "container/container.h"
#include "container/record_access.h"
#include "platform/byte_order.h"

namespace {

void WrapAtEnd(Quorb* handle) {
    if (static_cast<int32_t>(handle->FrameNumber) < static_cast<int32_t>(handle->Frames)) return;
    if (!(handle->Flags & QUORB_FLAG_RING_FRAME)) {
        handle->FrameNumber = 0;
        SeekFrame(handle);
    } else if (handle->FrameNumber == handle->Frames) {
        // The ring frame's record follows the last frame's in the file.
        ReadFrameRecord(handle);
    } else {
        handle->FrameNumber = 1;
        SeekFrame(handle);
    }
}

// An audio chunk at p in a record ending at end. Its length word is cut to
// the record and raised to the smallest chunk the track's format allows
// (length word, plus the decoded-size word when compressed); the cut value
// is written back so that the audio decoder sees it. Null when not even
// that much fits.
uint8_t* LocateAudioChunk(uint8_t*& p, uint8_t* end, uint32_t rateWord, uint32_t* damaged) {
    uint32_t room = static_cast<uint32_t>(end - p);
    uint32_t smallest = (rateWord & QUORB_RATE_COMPRESSED) ? 8 : 4;
    if (room < smallest) {
        p = end;
        *damaged = 1;
        return nullptr;
    }
    uint32_t length = LoadLittleWord(p);
    uint32_t held = length < smallest ? smallest : length > room ? room : length;
    if (held != length) {
        StoreLittleWord(p, held);
        *damaged = 1;
    }
    uint8_t* chunk = p;
    p += held;
    return chunk;
}

}  // namespace

void ParseFrameRecord(Quorb* handle) {
    handle->FrameReleased = 0;
    WrapAtEnd(handle);
    BoundCurrentRecord(handle);

    uint8_t* p = handle->Record;
    uint8_t* end = handle->Record + handle->RecordSize;
    handle->RecordStart = p;
    uint8_t types = handle->FrameNumber < FrameTableEntries(handle) ? handle->FrameTypes[handle->FrameNumber] : 0;

    const uint8_t* paletteEnd = p;
    uint32_t damaged = 0;
    if (types & 1) {
        uint32_t length = p < end ? 4u * p[0] : 0;
        if (length > static_cast<uint32_t>(end - p)) {
            length = static_cast<uint32_t>(end - p);
            damaged = 1;
        }
        p += length;
        paletteEnd = p;
    }
    for (int track = 0; track < QUORB_TRACKS; ++track) {
        handle->AudioChunk[track] =
            (types & (2u << track)) ? LocateAudioChunk(p, end, handle->AudioRate[track], &damaged) : nullptr;
    }
    handle->DamagedRecords += damaged;
    handle->VideoChunk = p;
    handle->VideoOffset = static_cast<uint32_t>(p - handle->Record);

    if (!(types & 1)) {
        handle->NewPalette = 0;
        return;
    }
    DecodePaletteChunk(handle, handle->RecordStart, paletteEnd);
    if (static_cast<int32_t>(handle->FrameNumber) != handle->PaletteFrame) {
        handle->NewPalette = 1;
        handle->PaletteChanged = 1;
    } else {
        // This frame's palette is already the one on screen.
        handle->NewPalette = 0;
    }
}
