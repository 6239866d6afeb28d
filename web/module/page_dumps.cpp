/*
 * Opens a file by name, walks its frames once, and turns the walk into either a WAV image of one
 * track or a time per pixel. Both entry points take the same path: OpenUnpaced yields the handle,
 * WalkFrames runs over it, and the handle is closed before success is judged, so a failed walk
 * leaves nothing open. The results are written only on success; failures end up as a sentence in
 * message.
 */
#include "web/module/page_dumps.h"

#include <chrono>

#include "tools/quorbdump/frame_walk.h"
#include "web/module/open_reason.h"

namespace {

Quorb* OpenUnpaced(const std::string& name, std::string* message) {
    PrepareUnpacedOpen();
    return OpenForPage(name, WalkOpenFlags(0), message);
}

// Appends the low byte first, as WAV requires, whatever the machine's own order: 0x1234 in 2 bytes
// becomes 34 12.
void PutWord(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> WavFile(uint32_t rate, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& pcm) {
    uint32_t frameBytes = channels * (bits / 8u);
    // Drops an incomplete last frame: 16-bit stereo has 4 bytes a frame, so 10 bytes of PCM are
    // cut to 8. The division needs at least one channel and 8 bits, which DumpTrack's choices
    // guarantee.
    uint32_t size = uint32_t(pcm.size() / frameBytes * frameBytes);
    std::vector<uint8_t> out;
    out.reserve(44 + size);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes of tag and length, hence 36 of the 44 header bytes
    // plus the data.
    PutWord(out, 36 + size, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutWord(out, 16, 4);
    PutWord(out, 1, 2);
    PutWord(out, channels, 2);
    PutWord(out, rate, 4);
    PutWord(out, rate * frameBytes, 4);
    PutWord(out, frameBytes, 2);
    PutWord(out, bits, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutWord(out, size, 4);
    out.insert(out.end(), pcm.begin(), pcm.begin() + size);
    return out;
}

}  // namespace

bool DumpTrack(const std::string& name, int track, std::vector<uint8_t>* wav, std::string* message) {
    Quorb* handle = OpenUnpaced(name, message);
    if (!handle) return false;
    // Copied out of the handle because the rate and format bits are still needed after QuorbClose.
    uint32_t word = handle->AudioRate[track];
    if (!(word & QUORB_RATE_PRESENT) || (word & QUORB_RATE_MASK) == 0) {
        *message = name + " has no sound track " + std::to_string(track) + ".";
        QuorbClose(handle);
        return false;
    }
    std::vector<uint8_t> pcm;
    FrameWalk walk;
    walk.audio = [&](int t, const uint8_t* data, uint32_t bytes, std::string*) {
        if (t == track) pcm.insert(pcm.end(), data, data + bytes);
        return true;
    };
    std::string error;
    bool ok = WalkFrames(handle, walk, &error);
    QuorbClose(handle);
    if (!ok) {
        *message = name + " cannot be played to its end: " + error + ".";
        return false;
    }
    uint16_t channels = (word & QUORB_RATE_STEREO) ? 2 : 1;
    uint16_t bits = (word & QUORB_RATE_16BIT) ? 16 : 8;
    *wav = WavFile(word & QUORB_RATE_MASK, channels, bits, pcm);
    return true;
}

bool TimeDecoding(const std::string& name, double* nanosecondsPerPixel, std::string* message) {
    Quorb* handle = OpenUnpaced(name, message);
    if (!handle) return false;
    // Widened before multiplying, as 640 x 480 x 20000 frames is 6144000000 and exceeds 32 bits.
    // It is also taken while the handle is still open.
    uint64_t pixels = uint64_t(handle->Width) * handle->Height * handle->Frames;
    std::string error;
    // The clock starts after the open, so only the walk is measured.
    auto start = std::chrono::steady_clock::now();
    bool ok = WalkFrames(handle, FrameWalk{}, &error);
    auto end = std::chrono::steady_clock::now();
    QuorbClose(handle);
    if (!ok) {
        *message = name + " cannot be decoded to its end: " + error + ".";
        return false;
    }
    *nanosecondsPerPixel = double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
                           double(pixels ? pixels : 1);
    return true;
}
