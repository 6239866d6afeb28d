/*
 * Prints the header, buffering and track figures of a file, then tests the file itself. The
 * figures come first, so they appear even when a check fails afterwards. The layout check and a
 * full decode follow, and their outcome is the command's result.
 */
#include "commands.h"
#include "container/container.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"

bool RunInfo(const DumpOptions& options, std::FILE* out, std::string* error) {
    // Opened as the player would, without tracks, so that the buffering is
    // the player's choice for the file's own frame rate.
    Quorb* h = OpenVideo(options.file, 0, options.extraBuffer, error);
    if (!h) return false;
    bool scaled = (h->OpenFlags & QUORB_OPEN_SCALING_MASK) != 0;
    uint32_t entries = FrameTableEntries(h);
    // Scaling doubles the handle's height, so it is halved to print the file's own: 480 becomes
    // 240.
    std::fprintf(out, "Width %u\nHeight %u\nFrames %u\nFrameRate %d\nFrameTime %u\nFlags %u\nN %u\n", h->Width,
                 scaled ? h->Height / 2 : h->Height, h->Frames, h->FrameRate, h->FrameTime, h->Flags, entries);
    std::fprintf(out, "TreeBlockSize %u\n", h->TreeBlockSize);
    for (int i = 0; i < 4; ++i) std::fprintf(out, "TreeSize%d %u\n", i, h->TreeSize[i]);
    std::fprintf(out, "LargestFrame %u\nAverageFrame %u\nPeakRate %u\nPeakFrame %u\n", h->LargestFrame,
                 h->AverageFrame, h->PeakRate, h->PeakFrame);
    if (h->OpenFlags & QUORB_OPEN_PRELOAD)
        std::fprintf(out, "Buffering preload\n");
    else
        std::fprintf(out, "Buffering ring %u\n", h->RingSize);
    for (int t = 0; t < QUORB_TRACKS; ++t) {
        if (!TrackPresent(h, t)) continue;
        uint32_t word = h->AudioRate[t];
        // The two low bits of the size are cleared: 1003 prints as 1000.
        std::fprintf(out, "Track %d rate %u bits %u channels %u compressed %u PrefillSize %u\n", t,
                     word & QUORB_RATE_MASK, (word & QUORB_RATE_16BIT) ? 16u : 8u,
                     (word & QUORB_RATE_STEREO) ? 2u : 1u, (word & QUORB_RATE_COMPRESSED) ? 1u : 0u,
                     h->AudioSize[t] & ~3u);
    }
    CloseVideo(h);
    *error = CheckLayout(options.file);
    if (!error->empty()) return false;
    // Every frame's video as well: the figures above say nothing of it.
    PrepareUnpacedOpen();
    // Opened afresh, since the first handle ran at the file's own frame rate and a walk needs
    // frame time 0.
    h = OpenVideo(options.file, WalkOpenFlags(0), options.extraBuffer, error);
    if (!h) return false;
    // With no callbacks set this is one silent pass, and the first damaged video chunk ends it
    // with an error.
    bool sound = WalkFrames(h, FrameWalk{}, error);
    CloseVideo(h);
    return sound;
}
