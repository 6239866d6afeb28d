// quorbdump thumbnail: one picture that stands for the file, for file
// managers. The frame a third of the way in is taken, since openings are
// often black or a title, scaled so that its longer side is --size pixels.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"
#include "picture_scale.h"
#include "png_output.h"

bool RunThumbnail(const DumpOptions& options, std::FILE* out, std::string* error) {
    *error = CheckLayout(options.file);
    if (!error->empty()) return false;
    PrepareUnpacedOpen();
    Quorb* h = OpenVideo(options.file, WalkOpenFlags(0), options.extraBuffer, error);
    if (!h) return false;
    const uint32_t wanted = h->Frames / 3;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    FrameWalk walk;
    walk.frame = [&](const ShownFrame& f, std::string*) {
        if (f.shown < wanted) return true;
        width = f.width;
        height = f.height;
        rgb.resize(size_t(width) * height * 3);
        for (size_t i = 0; i < size_t(width) * height; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = f.palette[f.pixels[i] * 3 + c];
        return false;  // the rest of the file is not needed
    };
    bool walked = WalkFrames(h, walk, error);
    CloseVideo(h);
    if (rgb.empty()) {
        if (walked || error->empty()) *error = "the file shows no frame";
        return false;
    }
    uint32_t outWidth = 0, outHeight = 0;
    FitInside(width, height, options.size, &outWidth, &outHeight);
    std::vector<uint8_t> scaled = ScaleRgb(rgb.data(), width, height, outWidth, outHeight);
    if (!WritePngImage(options.output, outWidth, outHeight, scaled.data(), size_t(outWidth) * 3, nullptr, error))
        return false;
    std::fprintf(out, "frame %u as %ux%u written to %s\n", wanted, outWidth, outHeight, options.output.c_str());
    return true;
}
