/*
 * Steps through an open file record by record, for as many passes as asked, and hands the results
 * to callbacks. For each record WalkFrames first decodes the sound chunks, then checks the video
 * chunk, decodes it and reports the picture with its palette, change map and rectangles. The
 * picture buffer lives through the whole walk, since a frame may leave parts of the previous one
 * standing. A callback that returns false ends the walk.
 */
#include "frame_walk.h"

#include <vector>

#include "decode/destination.h"
#include "sound/audio_chunk.h"
#include "video_check.h"

namespace {

constexpr uint32_t kTreeArea = 8192;

uint8_t SilenceOf(uint32_t rateWord) { return (rateWord & QUORB_RATE_16BIT) ? 0x00 : 0x80; }

// Hands out the current record's sound, track by track. pcm is reused, so a callback must copy
// what it wants to keep. It is filled with silence first, so bytes the decoder leaves alone are
// still defined.
bool DecodeChunks(const Quorb* handle, const FrameWalk& walk, std::vector<uint8_t>& pcm, uint8_t* treeArea,
                  std::string* error) {
    for (int track = 0; track < QUORB_TRACKS; ++track) {
        uint32_t word = handle->AudioRate[track];
        const uint8_t* chunk = handle->AudioChunk[track];
        // A track needs a chunk, the present bit and a rate other than 0.
        if (!chunk || !(word & QUORB_RATE_PRESENT) || (word & QUORB_RATE_MASK) == 0) continue;
        uint32_t bytes = AudioChunkBytes(chunk, word);
        if (bytes == 0) continue;
        pcm.assign(bytes, SilenceOf(word));
        uint8_t* ring = pcm.data();
        if (word & QUORB_RATE_COMPRESSED)
            DecodeAudioChunk(chunk, bytes, treeArea, ring, ring + bytes, ring, SilenceOf(word));
        else
            CopyAudioChunk(chunk + 4, bytes, ring, ring + bytes, ring);
        if (walk.audio && !walk.audio(track, ring, bytes, error)) return false;
    }
    return true;
}

std::vector<uint8_t> ChangeMapOf(const DestinationDescriptor* descriptor) {
    uint64_t blocks = uint64_t(descriptor->blocksPerRow) * descriptor->blockRows;
    // One entry covers 16 blocks, rounded up, and one more is copied for the terminator: 4800
    // blocks give 300 + 1 entries.
    size_t groups = size_t((blocks + 15) / 16);
    return std::vector<uint8_t>(descriptor->changeMap, descriptor->changeMap + groups + 1);
}

std::string FrameName(uint32_t index) { return "frame record " + std::to_string(index); }

// The current record's video chunk, checked before the decoder sees it.
bool CheckVideo(Quorb* handle, const FrameWalk& walk, std::string* error) {
    const DestinationDescriptor* d = handle->Destination;
    const uint8_t* chunk = handle->VideoChunk;
    if (!handle->Record || !chunk || chunk < handle->Record) return true;
    const uint8_t* recordEnd = handle->Record + handle->RecordSize;
    // The check is given the bytes from the chunk to the end of the record; a chunk beyond that
    // end would make the unsigned length wrap.
    if (chunk > recordEnd) return true;
    std::string fault = CheckVideoChunk(chunk, uint32_t(recordEnd - chunk), handle->VideoTreesBlock,
                                        d->blocksPerRow * d->blockRows);
    if (fault.empty()) return true;
    fault = FrameName(handle->FrameNumber) + ": " + fault;
    // The callback decides: true lets the damaged chunk go on to the decoder, false stops the
    // walk.
    if (walk.damage) return walk.damage(fault, error);
    *error = fault;
    return false;
}

}  // namespace

uint32_t WalkOpenFlags(uint32_t scaling) {
    // The mask keeps other bits in scaling from switching on further open flags.
    return QUORB_OPEN_FRAME_RATE_OVERRIDE | QUORB_OPEN_NEVER_SKIP | (scaling & QUORB_OPEN_SCALING_MASK);
}

// Has to be called before the open, because the override flag makes the open use this rate.
void PrepareUnpacedOpen() { QuorbSetFrameRate(0); }

bool WalkFrames(Quorb* handle, const FrameWalk& walk, std::string* error) {
    uint32_t width = handle->Width, height = handle->Height;
    std::vector<uint8_t> picture(size_t(width) * height, 0);
    QuorbSetDestination(handle, 0, 0, int32_t(width), int32_t(height), picture.data(), 0);
    if (!handle->Destination) {
        *error = "no memory for the decode destination";
        return false;
    }
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> treeArea(kTreeArea);

    uint32_t shown = 0;
    for (uint32_t pass = 0; pass < walk.loops; ++pass) {
        for (uint32_t i = 0; i < handle->Frames; ++i) {
            uint32_t index = handle->FrameNumber;
            // Checked before the record's chunks are touched, as after a failed read they may be
            // incomplete.
            if (handle->ReadError) {
                *error = "the file ends inside " + FrameName(index);
                return false;
            }
            if (!DecodeChunks(handle, walk, pcm, treeArea.data(), error)) return false;
            if (!CheckVideo(handle, walk, error)) return false;

            // A change in this counter is how a frame the decoder refused shows up here.
            uint32_t skipped = handle->FramesSkipped;
            QuorbDecodeFrame(handle);
            if (handle->FramesSkipped != skipped) {
                *error = "the decoder skipped " + FrameName(index);
                return false;
            }
            ShownFrame frame;
            frame.shown = shown++;
            frame.index = index;
            frame.width = width;
            frame.height = height;
            // Points into the shared buffer, so it holds this frame only until the next decode.
            frame.pixels = picture.data();
            frame.palette = handle->Palette;
            frame.changeMap = ChangeMapOf(handle->Destination);
            while (QuorbNextChangedRect(handle, 0))
                frame.rects.push_back(
                    {handle->ChangedX, handle->ChangedY, handle->ChangedWidth, handle->ChangedHeight});
            if (walk.frame && !walk.frame(frame, error)) return false;

            // Nothing follows the last frame, so the file is not advanced past it: 2 passes over
            // 10 frames make 20 frames and 19 advances.
            bool finalFrame = pass + 1 == walk.loops && i + 1 == handle->Frames;
            if (!finalFrame) QuorbAdvance(handle);
        }
    }
    return true;
}
