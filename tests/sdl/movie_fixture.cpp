/*
 * Builds movies in memory from arithmetic patterns and works out, from the same encoder input, the
 * picture each frame must give on the screen. MakeTestMovie has to run before a track is added,
 * because the track's length comes from the frame count and frame time already stored. The
 * comparison functions all rest on ExpectedPicture and SamePicture, so a match and a description
 * of a mismatch use the same tolerance.
 */
#include "movie_fixture.h"

#include "tests/blit/smoothed_picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kBlockSide = 8;
constexpr int kHighColourTolerance = 16;

uint8_t PixelAt(uint32_t frame, uint32_t x, uint32_t y, uint32_t width) {
    // The frame number in binary along the top rows.
    if (y < kBlockSide) {
        // The lowest bit is leftmost. Frame 5 gives 250 at x 0-7, 251 at 8-15, 250 at 16-23 and
        // 251 after that. All eight bits need a width of 64; a 32-pixel movie shows the low four.
        uint32_t bit = x / kBlockSide;
        if (bit < 8) return (frame >> bit) & 1 ? 250 : 251;
    }
    // The width must be above 16, or the modulo divides by zero or wraps. At width 96 the block
    // moves 4 pixels a frame and is back at the left edge at frame 20.
    uint32_t blockX = (frame * 4) % (width - 16);
    if (x >= blockX && x < blockX + 16 && y >= 16 && y < 32) return 200;
    // Stays within 1 to 180, clear of the block's 200 and the number's 250 and 251.
    return uint8_t(1 + ((x / 4 + y / 4 + frame) % 180));
}

}  // namespace

TestMovie MakeTestMovie(uint32_t width, uint32_t height, uint32_t frames, uint32_t fps, uint32_t variant) {
    TestMovie movie;
    movie.width = width;
    movie.height = height;
    movie.input.settings.width = width;
    movie.input.settings.height = height;
    // Stored negative, as a frame time in hundredths of a millisecond: 10 fps gives -10000. The
    // track functions negate it again. fps must not be 0.
    movie.input.settings.frameRate = -int32_t(100000 / fps);
    quorbenc::Palette palette{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Products wrap at 256, and as the multipliers are odd, each channel takes every value
        // once over the 256 entries. Entry 0 is black only for variant 0. Entries 250 and 251 have
        // reds of 194 and 247, far enough apart for the 16-bit tolerance.
        palette[i * 3 + 0] = uint8_t(i * 53 + variant * 90);
        palette[i * 3 + 1] = uint8_t(i * 97 + variant * 40);
        palette[i * 3 + 2] = uint8_t(i * 151 + variant * 170);
    }
    for (uint32_t f = 0; f < frames; ++f) {
        quorbenc::EncoderFrame frame;
        frame.palette = palette;
        frame.pixels.resize(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) frame.pixels[size_t(y) * width + x] = PixelAt(f, x, y, width);
        movie.input.frames.push_back(std::move(frame));
    }
    return movie;
}

void AddToneTrack(TestMovie* movie, uint32_t rate, bool compressed) {
    quorbenc::EncoderTrack track;
    track.format = quorbenc::TrackFormat{rate, 8, 1, compressed};
    int32_t frameTime = -movie->input.settings.frameRate;  // hundredths of a ms
    // Counted in 64 bits before dividing: 11025 Hz with 30 frames of 10000 gives 33075 samples,
    // three seconds.
    uint64_t samples = uint64_t(rate) * movie->input.frames.size() * uint64_t(frameTime) / 100000;
    track.pcm.resize(size_t(samples));
    for (size_t i = 0; i < track.pcm.size(); ++i) {
        double wave = std::sin(double(i) * 2.0 * 3.14159265358979 * 440.0 / rate);
        // The amplitude of 90 keeps samples within 38 to 218, so the cast never wraps.
        auto sample = uint8_t(128 + int(std::lround(wave * 90.0)));
        // The wave passes through the middle, already at i = 0, where it would equal silence and
        // be stripped from the output.
        if (sample == 0x80) sample = 0x81;
        track.pcm[i] = sample;
    }
    movie->input.tracks.push_back(std::move(track));
}

void AddNoiseTrack(TestMovie* movie, const quorbenc::TrackFormat& format) {
    quorbenc::EncoderTrack track;
    track.format = format;
    int32_t frameTime = -movie->input.settings.frameRate;  // hundredths of a ms
    uint64_t frames = uint64_t(format.rate) * movie->input.frames.size() * uint64_t(frameTime) / 100000;
    uint32_t samples = uint32_t(frames) * format.channels;
    // A fixed seed makes the same noise on every run; the unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    for (uint32_t i = 0; i < samples; ++i) {
        state = state * 1103515245u + 12345u;
        // Near the middle, as a real sound mostly is, so that delta coding has work.
        int32_t offset = int32_t((state >> 16) % 64) - 32;
        // Offsets run from -32 to 31; 0 would be 0x80 at 8 bits, the silence value.
        if (offset == 0) offset = 1;
        if (format.bits == 8) {
            track.pcm.push_back(uint8_t(128 + offset));
        } else {
            // The offset fills the high byte and six more state bits the low one, giving -8192 to
            // 7999, well inside 16 bits.
            auto sample = uint16_t(int16_t(offset * 256 + int32_t(state >> 26)));
            if (sample == 0) sample = 1;
            // Low byte first, the order in which WithoutSilence pairs the bytes again.
            track.pcm.push_back(uint8_t(sample));
            track.pcm.push_back(uint8_t(sample >> 8));
        }
    }
    movie->input.tracks.push_back(std::move(track));
}

void AddNoiseTrack(TestMovie* movie, uint32_t rate, bool compressed) {
    AddNoiseTrack(movie, quorbenc::TrackFormat{rate, 8, 1, compressed});
}

bool WriteMovie(const TestMovie& movie, const std::string& path, std::string* error) {
    quorbenc::FileSummary summary;
    return quorbenc::EncodeToPath(movie.input, path.c_str(), &summary, error);
}

std::vector<uint8_t> ExpectedPicture(const TestMovie& movie, uint32_t index, uint32_t scale, Doubling doubling) {
    const quorbenc::EncoderFrame& frame = movie.input.frames[index];
    // Colours are taken after StoredPalette, so whatever it changes in the encoder's palette is
    // expected on the screen too.
    quorbenc::Palette shown = quorbenc::StoredPalette(frame.palette);
    // The scale is not passed on here; SmoothedPicture alone sets the size.
    if (doubling == Doubling::Smoothed) return SmoothedPicture(frame.pixels.data(), movie.width, movie.height, shown.data());
    uint32_t w = movie.width * scale, h = movie.height * scale;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            if (doubling == Doubling::Interlaced && (y & 1)) continue;
            // Integer division repeats each source pixel: at scale 2, output (5, 3) reads source
            // (2, 1).
            uint8_t index8 = frame.pixels[size_t(y / scale) * movie.width + x / scale];
            for (uint32_t c = 0; c < 3; ++c) rgb[(size_t(y) * w + x) * 3 + c] = shown[index8 * 3 + c];
        }
    return rgb;
}

bool SamePicture(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& expected, uint32_t depth) {
    // Also keeps the indexing of expected below within bounds.
    if (shown.size() != expected.size()) return false;
    if (depth != 16) return shown == expected;
    // The X server's 5-6-5 pixels come back widened to 8 bits in a way of
    // its own (not plain bit copying); two 5-bit levels are the tolerance,
    // far below the differences between neighbouring frames.
    for (size_t i = 0; i < shown.size(); ++i)
        if (std::abs(int(shown[i]) - int(expected[i])) > kHighColourTolerance) return false;
    return true;
}

int32_t ShownFrame(const TestMovie& movie, const std::vector<uint8_t>& shown, uint32_t scale, uint32_t depth,
                   Doubling doubling) {
    // Returns the lowest matching frame, building each expected picture afresh.
    for (uint32_t f = 0; f < movie.input.frames.size(); ++f)
        if (SamePicture(shown, ExpectedPicture(movie, f, scale, doubling), depth)) return int32_t(f);
    return -1;
}

std::string DescribeDifference(const TestMovie& movie, const std::vector<uint8_t>& shown, uint32_t scale,
                               uint32_t depth, Doubling doubling) {
    uint32_t bestFrame = 0;
    size_t bestSame = 0, firstDiff = 0;
    for (uint32_t f = 0; f < movie.input.frames.size(); ++f) {
        std::vector<uint8_t> expected = ExpectedPicture(movie, f, scale, doubling);
        if (expected.size() != shown.size()) return "the window has another size";
        // The size stands for no difference found yet, as no pixel starts there.
        size_t same = 0, first = shown.size();
        for (size_t p = 0; p < shown.size(); p += 3) {
            // Single pixels go through SamePicture so that the depth's tolerance applies to them
            // as well.
            std::vector<uint8_t> a(shown.begin() + p, shown.begin() + p + 3), b(expected.begin() + p, expected.begin() + p + 3);
            if (SamePicture(a, b, depth))
                ++same;
            else if (first == shown.size())
                first = p;
        }
        // On a tie the earlier frame stays. If no pixel agrees in any frame, frame 0 and offset 0
        // remain, which is where that frame first differs.
        if (same > bestSame) bestSame = same, bestFrame = f, firstDiff = first;
    }
    std::vector<uint8_t> expected = ExpectedPicture(movie, bestFrame, scale, doubling);
    uint32_t w = movie.width * scale;
    char text[200];
    // Byte offsets become pixel positions: with w = 192, offset 1158 is pixel 386, at (2, 2).
    std::snprintf(text, sizeof text, "closest frame %u: %zu of %zu pixels agree; first difference at (%zu, %zu): %u,%u,%u shown, %u,%u,%u expected",
                  bestFrame, bestSame, shown.size() / 3, (firstDiff / 3) % w, (firstDiff / 3) / w, shown[firstDiff],
                  shown[firstDiff + 1], shown[firstDiff + 2], expected[firstDiff], expected[firstDiff + 1], expected[firstDiff + 2]);
    return text;
}
