/*
 * Writes each shown frame of a file as a numbered PNG, after the layout check has passed and the
 * output folder exists.
 */
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"
#include "png_output.h"

bool RunFrames(const DumpOptions& options, std::FILE* out, std::string* error) {
    *error = CheckLayout(options.file);
    if (!error->empty()) return false;
    std::error_code made;
    std::filesystem::create_directories(options.output, made);
    // The folder itself is tested, not the result of creating it, because create_directories also
    // returns false for a folder that is already there.
    if (!std::filesystem::is_directory(options.output)) {
        *error = "cannot make the folder " + options.output;
        return false;
    }
    PrepareUnpacedOpen();
    Quorb* h = OpenVideo(options.file, WalkOpenFlags(options.scaling), options.extraBuffer, error);
    if (!h) return false;
    FrameWalk walk;
    walk.loops = options.loops;
    uint32_t written = 0;
    walk.frame = [&](const ShownFrame& f, std::string* fault) {
        char name[32];
        // Numbered by frames shown, not by record, so a second loop continues the count and
        // overwrites nothing.
        std::snprintf(name, sizeof name, "frame-%05u.png", f.shown);
        std::string path = (std::filesystem::path(options.output) / name).string();
        if (!WritePngImage(path, f.width, f.height, f.pixels, f.width, f.palette, fault)) return false;
        ++written;
        return true;
    };
    bool ok = WalkFrames(h, walk, error);
    CloseVideo(h);
    if (ok) std::fprintf(out, "%u frames written to %s\n", written, options.output.c_str());
    return ok;
}
