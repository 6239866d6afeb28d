/*
 * Decodes a whole file and writes one track's samples as a wave file. The layout check comes
 * before the decoder opens the file, the frame walk gathers the chosen track's PCM in memory, and
 * the output is written only after the walk has succeeded, so a failed walk writes nothing.
 */
#include <vector>

#include "commands.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"
#include "wave_output.h"

bool RunAudio(const DumpOptions& options, std::FILE* out, std::string* error) {
    *error = CheckLayout(options.file);
    if (!error->empty()) return false;
    PrepareUnpacedOpen();
    Quorb* h = OpenVideo(options.file, WalkOpenFlags(options.scaling), options.extraBuffer, error);
    if (!h) return false;
    int track = options.track;
    if (!TrackPresent(h, track)) {
        CloseVideo(h);
        *error = "has no track " + std::to_string(track);
        return false;
    }
    // Taken while h is still open, since the format is needed after CloseVideo.
    uint32_t word = h->AudioRate[track];
    bool sixteen = (word & QUORB_RATE_16BIT) != 0;
    int channels = (word & QUORB_RATE_STEREO) ? 2 : 1;
    std::vector<uint8_t> pcm;
    FrameWalk walk;
    walk.loops = options.loops;
    walk.audio = [&](int t, const uint8_t* data, uint32_t bytes, std::string*) {
        if (t == track) pcm.insert(pcm.end(), data, data + bytes);
        return true;
    };
    bool ok = WalkFrames(h, walk, error);
    CloseVideo(h);
    if (!ok) return false;

    // The samples go out as stored: wave data has the same byte layout.
    size_t frameBytes = size_t(channels) * (sixteen ? 2 : 1);
    // Rounds down to whole sample frames: 16-bit stereo has 4-byte frames, so 4098 bytes give
    // 4096.
    size_t bytes = pcm.size() / frameBytes * frameBytes;
    if (!WriteWaveFile(options.output, word & QUORB_RATE_MASK, channels, sixteen, pcm.data(), bytes, error))
        return false;
    std::fprintf(out, "track %d: %zu bytes written to %s\n", track, bytes, options.output.c_str());
    return true;
}
