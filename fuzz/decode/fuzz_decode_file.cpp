// Any bytes as a Quorbel file: open it, point the decoder at a buffer and
// decode every frame's video and every audio chunk while stepping through
// the file. The sanitizers report any access outside a buffer.
#include <cstdint>
#include <vector>

#include "container/container.h"
#include "decode/frame_step.h"
#include "fuzz/input_file.h"
#include "platform/platform.h"
#include "sound/audio_chunk.h"

namespace {

constexpr uint32_t kRingBytes = 16384;
constexpr uint32_t kLargestPicture = 1u << 22;

// Runs each present track's chunk into one shared ring, with at carrying the write position from
// track to track and from frame to frame.
void DecodeAudio(Quorb* handle, std::vector<uint8_t>& ring, std::vector<uint8_t>& trees, uint32_t& at) {
    for (int k = 0; k < QUORB_TRACKS; ++k) {
        const uint8_t* chunk = handle->AudioChunk[k];
        if (!chunk) continue;
        uint32_t rate = handle->AudioRate[k];
        uint32_t count = AudioChunkBytes(chunk, rate);
        // Capped at one lap, so a chunk cannot write over its own start.
        if (count > kRingBytes) count = kRingBytes;
        uint8_t* start = ring.data();
        if (rate & QUORB_RATE_COMPRESSED)
            DecodeAudioChunk(chunk, count, trees.data(), start, start + kRingBytes, start + at);
        else
            CopyAudioChunk(chunk + 4, count, start, start + kRingBytes, start + at);
        // The remainder is taken before the mask: from 16380, 10 bytes lead to 16390, then 6, then
        // 4, so the position stays aligned and inside the ring.
        at = (at + count) % kRingBytes & ~3u;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietFuzzPlatform(3);
    const char* path = WriteInputFile("fuzz_decode", data, size);
    if (!path) return 0;

    // The length picks the buffering and the output form.
    uint32_t extraBuffer = (size & 1) ? 8192 : 0xFFFFFFFFu;
    Quorb* handle = QuorbOpen(path, 0, extraBuffer);
    if (!handle) return 0;
    const uint32_t width = handle->Width, lines = handle->Height;
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 and pass the
    // limit.
    if (width == 0 || lines == 0 || uint64_t(width) * lines > kLargestPicture) {
        QuorbClose(handle);
        return 0;
    }
    const uint32_t formats[] = {0, QUORB_DEST_BOTTOM_UP, QUORB_DEST_RGB16, QUORB_DEST_RGB15 | QUORB_DEST_BOTTOM_UP};
    // Bit 0 of the size chose the buffering, bits 1 and 2 choose the format: 5 input bytes mean
    // the 8192 buffer and QUORB_DEST_RGB16.
    const uint32_t format = formats[(size >> 1) & 3];
    const uint32_t pixelBytes = (format & 0xC0000000u) ? 2 : 1;
    const uint32_t pitch = width * pixelBytes + 4;
    std::vector<uint8_t> picture(size_t(pitch) * lines);
    QuorbSetDestination(handle, 0, 0, int32_t(pitch), int32_t(lines), picture.data(), format);

    std::vector<uint8_t> ring(kRingBytes), trees(8192);
    uint32_t ringAt = 0;
    uint32_t steps = handle->Frames + 2;
    if (steps > 300) steps = 300;
    for (uint32_t step = 0; step < steps && !handle->ReadError; ++step) {
        // Both decoders work on the current frame's data, so they come before QuorbAdvance.
        DecodeAudio(handle, ring, trees, ringAt);
        DecodeHandleVideo(handle);
        QuorbAdvance(handle);
    }
    QuorbClose(handle);
    return 0;
}
