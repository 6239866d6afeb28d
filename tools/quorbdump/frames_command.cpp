#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "commands.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"

namespace {

struct PngWriter {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// One palettised PNG of the frame with its palette.
bool WritePng(const std::string& path, const ShownFrame& frame, std::string* error) {
    PngWriter w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) {
        *error = "cannot write " + path;
        return false;
    }
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png) w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) {
        *error = "no memory for " + path;
        return false;
    }
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = {frame.palette[3 * i], frame.palette[3 * i + 1], frame.palette[3 * i + 2]};
    std::vector<png_bytep> rows(frame.height);
    for (uint32_t y = 0; y < frame.height; ++y)
        rows[y] = const_cast<png_bytep>(frame.pixels + size_t(y) * frame.width);
    if (setjmp(png_jmpbuf(w.png))) {
        *error = "cannot write " + path;
        return false;
    }
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, frame.width, frame.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(w.png, w.info, colours.data(), 256);
    png_write_info(w.png, w.info);
    png_write_image(w.png, rows.data());
    png_write_end(w.png, nullptr);
    if (std::fflush(w.file) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool RunFrames(const DumpOptions& options, std::FILE* out, std::string* error) {
    *error = CheckLayout(options.file);
    if (!error->empty()) return false;
    std::error_code made;
    std::filesystem::create_directories(options.output, made);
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
        std::snprintf(name, sizeof name, "frame-%05u.png", f.shown);
        if (!WritePng((std::filesystem::path(options.output) / name).string(), f, fault)) return false;
        ++written;
        return true;
    };
    bool ok = WalkFrames(h, walk, error);
    QuorbClose(h);
    if (ok) std::fprintf(out, "%u frames written to %s\n", written, options.output.c_str());
    return ok;
}
