// quorbdump check FILE...: every fault of every file, not just the first.
#include "check_command.h"

#include <string>
#include <vector>

#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"
#include "quorb/quorb.h"

namespace {

// Enough to see how a file is damaged without drowning the terminal.
constexpr size_t kMostFaults = 100;

std::vector<std::string> FaultsOf(const std::string& path) {
    std::vector<std::string> faults = LayoutFaults(path, kMostFaults);
    if (!faults.empty()) return faults;  // the frames' chunks cannot be trusted
    std::string error;
    PrepareUnpacedOpen();
    Quorb* h = OpenVideo(path, WalkOpenFlags(0), 0xFFFFFFFFu, &error);
    if (!h) return {error};
    FrameWalk walk;
    // A ring frame shows in the second pass, in place of frame 0.
    walk.loops = (h->Flags & QUORB_FLAG_RING_FRAME) ? 2 : 1;
    walk.damage = [&](const std::string& fault, std::string*) {
        faults.push_back(fault);
        return faults.size() < kMostFaults;
    };
    if (!WalkFrames(h, walk, &error) && !error.empty()) faults.push_back(error);
    CloseVideo(h);
    return faults;
}

}  // namespace

int RunCheck(int count, char** files, std::FILE* out) {
    if (count == 0) {
        std::fprintf(stderr, "quorbdump: check needs at least one file (try quorbdump --help)\n");
        return 2;
    }
    CatchDecoderDiagnostics();
    bool allSound = true;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> faults = FaultsOf(files[i]);
        if (faults.empty()) std::fprintf(out, "%s: no faults\n", files[i]);
        for (const std::string& fault : faults) std::fprintf(out, "%s: %s\n", files[i], fault.c_str());
        allSound = allSound && faults.empty();
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(stderr, "quorbdump: cannot write the results\n");
        return 1;
    }
    return allSound ? 0 : 1;
}
