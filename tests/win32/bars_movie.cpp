// The Win32 window test's helper, run under Wine by the test script.
//
//   bars_movie DIR          writes DIR\bars.Qrb and, per frame, DIR\frame-N.rgb:
//                           the picture the window must show (red, green, blue
//                           bytes, top row first); and DIR\smoothed-N.rgb: the
//                           frame doubled with the blit library's 5-6-5
//                           smoothing, each channel widened back to 8 bits
//   bars_movie --has NAME   exit status 0 when this build has the display
//                           back-end NAME, 1 when not
//   bars_movie --mmx        exit status 0 when the blit library takes its
//                           MMX loops on this processor, 1 when not
//
// Every frame is four vertical colour bars over a grey strip; frame N shows
// the bars turned N places to the left. No two frames agree, and neither a
// picture upside down (the strip on top) nor mirrored (the bars' order
// reversed) is any frame.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display_driver.h"
#include "quorb/quorb.h"
#include "tests/blit/smoothed_picture.h"
#include "tools/encoder/encoder.h"

namespace {

constexpr uint32_t kWidth = 160, kHeight = 120, kFrames = 4, kBars = 4;
constexpr uint32_t kBarWidth = kWidth / kBars, kBarHeight = 88;
constexpr uint8_t kStripIndex = 9;
// Levels the file's 6-bit palette holds exactly; every channel differs
// between the bars.
constexpr uint8_t kBarColours[kBars][3] = {{255, 0, 0}, {0, 203, 65}, {32, 65, 239}, {243, 239, 101}};
constexpr uint8_t kStripColour[3] = {97, 97, 97};

uint8_t PixelAt(uint32_t frame, uint32_t x, uint32_t y) {
    if (y >= kBarHeight) return kStripIndex;
    return uint8_t(1 + (x / kBarWidth + frame) % kBars);
}

bool WriteFile(const std::string& name, const std::string& bytes) {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        return false;
    }
    return true;
}

bool WriteMovie(const std::string& dir) {
    quorbenc::EncoderInput input;
    input.settings.width = kWidth;
    input.settings.height = kHeight;
    // Four frames a second: the picture changes often enough to show that
    // pausing holds it.
    input.settings.frameRate = quorbenc::FrameRateForFramesPerSecond(4);
    quorbenc::Palette palette{};
    for (uint32_t b = 0; b < kBars; ++b) std::memcpy(&palette[(1 + b) * 3], kBarColours[b], 3);
    std::memcpy(&palette[kStripIndex * 3], kStripColour, 3);
    quorbenc::Palette shown = quorbenc::StoredPalette(palette);

    for (uint32_t f = 0; f < kFrames; ++f) {
        quorbenc::EncoderFrame frame;
        frame.palette = palette;
        frame.pixels.resize(size_t(kWidth) * kHeight);
        std::string rgb;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t index = PixelAt(f, x, y);
                frame.pixels[size_t(y) * kWidth + x] = index;
                rgb.append(reinterpret_cast<const char*>(&shown[index * 3]), 3);
            }
        std::vector<uint8_t> picture = SmoothedPicture(frame.pixels.data(), kWidth, kHeight, shown.data());
        std::string smoothed(picture.begin(), picture.end());
        input.frames.push_back(std::move(frame));
        if (smoothed.empty() || !WriteFile(dir + "\\frame-" + std::to_string(f) + ".rgb", rgb) ||
            !WriteFile(dir + "\\smoothed-" + std::to_string(f) + ".rgb", smoothed))
            return false;
    }
    quorbenc::FileSummary summary;
    std::string error;
    if (!quorbenc::EncodeToPath(input, (dir + "\\bars.Qrb").c_str(), &summary, &error)) {
        std::fprintf(stderr, "encoder: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--has") == 0) return FindDisplayDriver(argv[2]) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--mmx") == 0) return QuorbUseMMX(-1) ? 0 : 1;
    if (argc == 2) return WriteMovie(argv[1]) ? 0 : 1;
    std::fprintf(stderr, "usage: bars_movie DIR | bars_movie --has NAME | bars_movie --mmx\n");
    return 2;
}
