/*
 * Prints one line of digests for each frame the walk delivers, then one line for each present
 * audio track. The layout is checked before the decoder opens the file, so a faulty file yields no
 * output lines. Frame digests are complete at once, while a track's digest and byte count grow
 * across the whole walk and are printed only after it succeeds.
 */
#include <memory>

#include "commands.h"
#include "digest.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"

namespace {

// Two rectangles give text such as 0,0,8,8;16,4,8,4. It holds no spaces, and the dash stands in
// for an empty list, so the field keeps its place in the line.
std::string RectsText(const std::vector<ChangedRect>& rects) {
    if (rects.empty()) return "-";
    std::string text;
    for (const ChangedRect& r : rects) {
        if (!text.empty()) text += ';';
        text += std::to_string(r.x) + ',' + std::to_string(r.y) + ',' + std::to_string(r.width) + ',' +
                std::to_string(r.height);
    }
    return text;
}

}  // namespace

bool RunMd5(const DumpOptions& options, std::FILE* out, std::string* error) {
    *error = CheckLayout(options.file);
    if (!error->empty()) return false;
    PrepareUnpacedOpen();
    Quorb* h = OpenVideo(options.file, WalkOpenFlags(options.scaling), options.extraBuffer, error);
    if (!h) return false;

    std::unique_ptr<Md5> tracks[QUORB_TRACKS];
    uint64_t trackBytes[QUORB_TRACKS] = {};
    for (int t = 0; t < QUORB_TRACKS; ++t)
        if (TrackPresent(h, t)) tracks[t] = std::make_unique<Md5>();

    FrameWalk walk;
    walk.loops = options.loops;
    walk.frame = [&](const ShownFrame& f, std::string*) {
        std::string video = Md5Hex(f.pixels, size_t(f.width) * f.height);
        std::string palette = Md5Hex(f.palette, 768);
        std::fprintf(out, "frame %u video %s palette %s map %s rects %s\n", f.index, video.c_str(), palette.c_str(),
                     HexBytes(f.changeMap.data(), f.changeMap.size()).c_str(), RectsText(f.rects).c_str());
        return true;
    };
    walk.audio = [&](int track, const uint8_t* pcm, uint32_t bytes, std::string*) {
        // Only tracks that passed TrackPresent have a digest; the pointer is null for the others,
        // so the walk must not deliver sound for them.
        tracks[track]->Add(pcm, bytes);
        trackBytes[track] += bytes;
        return true;
    };
    bool ok = WalkFrames(h, walk, error);
    // The handle is closed before ok is tested, so a failed walk releases it too.
    CloseVideo(h);
    if (!ok) return false;
    for (int t = 0; t < QUORB_TRACKS; ++t)
        if (tracks[t])
            std::fprintf(out, "track %d audio %s bytes %llu\n", t, tracks[t]->Hex().c_str(),
                         (unsigned long long)trackBytes[t]);
    return true;
}
