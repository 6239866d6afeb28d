/*
 * Refreshes a handle's colour table, marks its rectangles as new, then decodes the video chunk up
 * to the end of its record.
 */
#include "decode/frame_step.h"

#include <cstring>

#include "blit/color_tables.h"
#include "decode/decoder_state.h"
#include "decode/video_frame.h"

void DecodeHandleVideo(Quorb* handle) {
    DestinationDescriptor* destination = handle->Destination;
    if (!destination) return;

    if (handle->Color16Table) {
        if (handle->PaletteChanged) {
            if (destination->formatCode == 0x80)
                BuildColorTable555(handle->Color16Table, handle->Palette);
            else if (destination->formatCode == 0xC0)
                BuildColorTable565(handle->Color16Table, handle->Palette);
        }
        // Copied even when the palette is unchanged, since another handle's decode may have
        // overwritten the shared table.
        std::memcpy(DecoderColor16Table, handle->Color16Table, sizeof DecoderColor16Table);
    }
    // Set before the chunk checks, so a new palette is still reported when no video is decoded.
    handle->RectState = 1;  // the changed rectangles of a new frame

    // The chunk runs to the end of the current record.
    const uint8_t* chunk = handle->VideoChunk;
    const uint8_t* recordEnd = handle->Record + handle->RecordSize;
    if (!handle->VideoTreesBlock || !chunk || !handle->Record || chunk < handle->Record || chunk > recordEnd) return;
    DecodeVideoFrame(chunk, static_cast<uint32_t>(recordEnd - chunk), handle->VideoTreesBlock, destination);
}
