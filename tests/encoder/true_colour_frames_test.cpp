// quorbenc's true-colour PNG frames: a long scene, a cut, a palettised frame
// between true-colour ones. Each frame is reduced to a palette close to its
// colours, and the file made from them plays back exactly.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "container/container.h"
#include "decode/frame_step.h"
#include "quorb/quorb.h"
#include "tools/encoder/encoder.h"
#include "tools/quorbenc/png_frames.h"

namespace {

// Writes PNG files into a scratch folder, loads them as palettised frames, encodes these and plays
// the file back through the player's own calls. Colour reduction is lossy and is checked against
// the source picture with a tolerance, whereas encoding must return the reduced frames exactly.
// The size is shared by the PNG writer, the picture generator and the playback buffers, so they
// have to change together. Both sides are multiples of 4, which leaves no uncoded edge pixels and
// lets whole buffers be compared.
constexpr uint32_t kWidth = 48, kHeight = 32;

// A folder of the test's own, removed with everything in it.
struct Folder {
    // Stays empty if the folder could not be made. The struct must not be copied, since the copy's
    // destructor would remove the folder while the first is still in use.
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tcframes-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so pattern holds the real name
        // afterwards.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        // The overload with an error code reports failure without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// colourType PNG_COLOR_TYPE_RGB with 3 bytes per pixel, PNG_COLOR_TYPE_RGBA with 4, or
// PNG_COLOR_TYPE_PALETTE with one index per pixel and 256 grey entries.
void WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int colourType) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The rows point straight into pixels, so this must match the layout handed in: 144 bytes for
    // RGB, 192 for RGBA and 48 for indices.
    const size_t rowBytes = colourType == PNG_COLOR_TYPE_RGB ? kWidth * 3 : colourType == PNG_COLOR_TYPE_RGBA ? kWidth * 4 : kWidth;
    std::vector<png_bytep> rows(kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
    std::vector<png_color> greys(256);
    // Entry i is grey level i, so an index and its colour have the same number.
    for (int i = 0; i < 256; ++i) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes it out ahead of the image
    // data; a palettised PNG is not valid without one.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, greys.data(), 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Scene 0 drifts slowly over warm gradients, scene 1 over cold ones.
std::vector<uint8_t> Picture(uint32_t scene, uint32_t frame) {
    // The result depends on nothing but the arguments, so the tests call this again to get the
    // true colours of a frame. In scene 0, frame 3, the pixel at x 10, y 5 has wx 13: red 120 + 26
    // = 146, green 30 + 5 = 35, blue 65 & 63 = 1.
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgb[(y * kWidth + x) * 3];
            const uint32_t wx = x + frame;
            // Wraps past 255: wx 68 gives 256, stored as 0, so the gradient has a hard edge that
            // moves one pixel to the left with each frame.
            p[scene ? 2 : 0] = uint8_t(120 + wx * 2);
            p[1] = uint8_t(y * 6 + (wx & 7));
            p[scene ? 0 : 2] = uint8_t((wx * y) & 63);
        }
    return rgb;
}

TEST(TrueColourFrames, LongSceneCutAndPalettisedFrameComeBack) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    struct Source {
        uint32_t scene;  // 2: a palettised frame
        uint32_t frame;
    };
    // 80 frames in all: 0 to 69 are the long scene, 70 to 75 follow the cut, 76 is the palettised
    // frame, and 77 to 79 take up the second scene where it stopped.
    std::vector<Source> sources;
    for (uint32_t f = 0; f < 70; ++f) sources.push_back({0, f});
    for (uint32_t f = 0; f < 6; ++f) sources.push_back({1, f});
    sources.push_back({2, 0});
    for (uint32_t f = 6; f < 9; ++f) sources.push_back({1, f});

    EncodeOptions options;
    std::vector<uint8_t> grey(kWidth * kHeight);
    // 7 is odd, so any 256 neighbouring pixels run through all 256 indices and the frame uses its
    // whole palette.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7);
    for (size_t i = 0; i < sources.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03zu.png", i);
        options.pngFiles.push_back((folder.path / name).string());
        if (sources[i].scene == 2)
            WritePng(options.pngFiles.back(), grey, PNG_COLOR_TYPE_PALETTE);
        else
            WritePng(options.pngFiles.back(), Picture(sources[i].scene, sources[i].frame), PNG_COLOR_TYPE_RGB);
    }

    quorbenc::EncoderInput input;
    input.settings.frameRate = -6666;
    std::string error;
    ASSERT_TRUE(LoadPngFrames(options, &input.frames, &input.settings.width, &input.settings.height, &error))
        << error;
    ASSERT_EQ(input.frames.size(), sources.size());
    EXPECT_EQ(input.settings.width, kWidth);
    EXPECT_EQ(input.settings.height, kHeight);
    for (size_t i = 0; i < sources.size(); ++i) {
        const quorbenc::EncoderFrame& frame = input.frames[i];
        // Checked with ASSERT because the loop below indexes the source picture by the frame's
        // pixel count.
        ASSERT_EQ(frame.pixels.size(), kWidth * kHeight) << "frame " << i;
        if (sources[i].scene == 2) {
            // A palettised picture must keep its own indices; they are not mapped to a new
            // palette.
            EXPECT_EQ(frame.pixels, grey);
            continue;
        }
        // Near its true colours through the frame's palette: a mean error of a few
        // levels for a scene of 70 frames sharing 256 colours.
        const std::vector<uint8_t> rgb = Picture(sources[i].scene, sources[i].frame);
        uint64_t deviation = 0;
        for (size_t p = 0; p < frame.pixels.size(); ++p)
            for (int c = 0; c < 3; ++c)
                deviation += uint64_t(std::abs(int(frame.palette[3 * frame.pixels[p] + c]) - rgb[3 * p + c]));
        // The mean is taken over 48 * 32 * 3 = 4608 channel values, so the summed deviation must
        // stay under 36864.
        EXPECT_LT(double(deviation) / double(3 * frame.pixels.size()), 8.0) << "frame " << i;
    }

    // The file plays back exactly the frames it was given.
    quorbenc::EncodedFile encoded;
    ASSERT_TRUE(quorbenc::EncodeFile(input, &encoded, &error)) << error;
    const std::string path = (folder.path / "out.Qrb").string();
    ASSERT_TRUE(quorbenc::WriteFileBytes(path.c_str(), encoded.bytes, &error)) << error;
    Quorb* q = QuorbOpen(path.c_str(), QUORB_OPEN_PRELOAD, 0);
    ASSERT_NE(q, nullptr);
    std::vector<uint8_t> buffer(kWidth * kHeight);
    // The player draws into buffer from here on, so it must stay in place until QuorbClose. It is
    // not cleared between frames, because blocks coded as unchanged rely on the pixels already
    // there.
    QuorbSetDestination(q, 0, 0, int32_t(kWidth), int32_t(kHeight), buffer.data(), 0);
    for (size_t i = 0; i < sources.size(); ++i) {
        // Decode, compare, then advance: advancing first would skip frame 0 and shift each
        // comparison by one.
        DecodeHandleVideo(q);
        EXPECT_EQ(buffer, input.frames[i].pixels) << "frame " << i;
        QuorbAdvance(q);
    }
    QuorbClose(q);
}

// Decodes a file's frames one by one.
std::vector<std::vector<uint8_t>> PlayedFrames(const std::string& path, size_t frames) {
    std::vector<std::vector<uint8_t>> played;
    Quorb* q = QuorbOpen(path.c_str(), QUORB_OPEN_PRELOAD, 0);
    // An empty result tells the caller that the file did not open; its check of the frame count
    // then fails.
    if (!q) return played;
    std::vector<uint8_t> buffer(kWidth * kHeight);
    QuorbSetDestination(q, 0, 0, int32_t(kWidth), int32_t(kHeight), buffer.data(), 0);
    for (size_t i = 0; i < frames; ++i) {
        DecodeHandleVideo(q);
        played.push_back(buffer);
        QuorbAdvance(q);
    }
    QuorbClose(q);
    return played;
}

TEST(TrueColourFrames, SameFileForAnyThreadCountAndNoTemporaryFileLeft) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    EncodeOptions options;
    for (uint32_t i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03u.png", i);
        options.pngFiles.push_back((folder.path / name).string());
        // 28 frames of the first scene, then 12 of the second, numbered from 0 again by the
        // remainder.
        WritePng(options.pngFiles.back(), Picture(i < 28 ? 0 : 1, i % 28), PNG_COLOR_TYPE_RGB);
    }
    // The frames wait in TMPDIR, in a file no name points to.
    const std::filesystem::path temporary = folder.path / "tmp";
    std::filesystem::create_directories(temporary);
    const char* before = std::getenv("TMPDIR");
    // Copied because a later setenv may invalidate the pointer getenv returned. After that, before
    // only tells whether the variable was set at all.
    const std::string kept = before ? before : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    quorbenc::EncoderSettings settings;
    settings.frameRate = -6666;
    const std::string path = (folder.path / "out.Qrb").string();
    // Variant 0 is plain, 1 dithers and 2 adds the ring frame. Both switches are set anew each
    // time, so no variant inherits one from the last.
    for (const int variant : {0, 1, 2}) {
        options.dither = variant == 1;
        settings.ringFrame = variant == 2;
        const char* name = variant == 0 ? "" : variant == 1 ? "dithered, " : "ring frame, ";
        // Starts empty for each variant, as bytes are compared between thread counts and not
        // between variants.
        std::vector<uint8_t> first;
        for (const uint32_t threads : {1u, 3u, 8u}) {
            PngFrames frames;
            std::string error;
            ASSERT_TRUE(frames.Load(options, threads, &error)) << error;
            // Checked while frames is still alive, so an open temporary file with a visible name
            // would be noticed, not just one left behind.
            EXPECT_TRUE(std::filesystem::is_empty(temporary)) << threads << " threads";
            settings.width = frames.Width();
            settings.height = frames.Height();
            settings.threads = threads;
            quorbenc::EncodedFile out;
            ASSERT_TRUE(quorbenc::EncodeFramesToPath(settings, frames, {}, path.c_str(), &out, &error)) << error;
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
            // True for the first thread count alone, so the slower comparison with the in-memory
            // path and the playback run once per variant. The other thread counts are tied to them
            // by matching these bytes.
            if (first.empty()) {
                first = bytes;
                // The same bytes as from the frames in memory, whose values
                // the encoder counts itself.
                quorbenc::EncoderInput input;
                input.settings = settings;
                ASSERT_TRUE(LoadPngFrames(options, &input.frames, &input.settings.width, &input.settings.height,
                                          &error))
                    << error;
                quorbenc::EncodedFile memory;
                ASSERT_TRUE(quorbenc::EncodeFile(input, &memory, &error)) << error;
                EXPECT_EQ(memory.bytes, bytes) << name;
                // The file plays back the frames as they were mapped.
                const std::vector<std::vector<uint8_t>> played = PlayedFrames(path, frames.Frames());
                ASSERT_EQ(played.size(), frames.Frames());
                std::vector<uint8_t> mapped(kWidth * kHeight);
                for (uint32_t i = 0; i < frames.Frames(); ++i) {
                    const uint8_t* indices = frames.ReadFrame(i, mapped.data(), &error);
                    ASSERT_NE(indices, nullptr) << error;
                    // Compared through the returned pointer and not through mapped, since a frame
                    // source may hand back storage of its own instead of filling the buffer.
                    EXPECT_TRUE(std::equal(played[i].begin(), played[i].end(), indices)) << "frame " << i;
                }
            }
            EXPECT_EQ(bytes, first) << name << threads << " threads";
        }
    }
    // A variable that was not set before must be removed again; setting it to an empty string
    // would leave it defined for later tests in the process.
    if (before) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(TrueColourFrames, TransparencyLiesOverBlack) {
    Folder folder;
    std::vector<uint8_t> rgba(kWidth * kHeight * 4, 200);
    // Alpha cycles through 0, 255 and 51 while the colour bytes stay 200. Over black the expected
    // channel is 200 * alpha / 255: 0, 200 and 200 * 51 / 255 = 40.
    for (size_t p = 0; p < kWidth * kHeight; ++p) rgba[4 * p + 3] = p % 3 == 0 ? 0 : p % 3 == 1 ? 255 : 51;
    const std::string path = (folder.path / "a.png").string();
    WritePng(path, rgba, PNG_COLOR_TYPE_RGBA);
    PngPicture picture;
    std::string error;
    ASSERT_TRUE(ReadPng(path, &picture, &error)) << error;
    ASSERT_EQ(picture.rgb.size(), 3 * kWidth * kHeight);
    for (size_t p = 0; p < kWidth * kHeight; ++p) {
        const uint8_t expected = p % 3 == 0 ? 0 : p % 3 == 1 ? 200 : 40;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(picture.rgb[3 * p + c], expected) << p;
    }
}

TEST(TrueColourFrames, FramesOfAnotherSizeAreRefused) {
    Folder folder;
    EncodeOptions options;
    options.pngFiles = {(folder.path / "a.png").string(), (folder.path / "b.png").string()};
    WritePng(options.pngFiles[0], Picture(0, 0), PNG_COLOR_TYPE_RGB);
    std::FILE* file = std::fopen(options.pngFiles[1].c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // One row of 72 pixels at 3 bytes, 216 in all, written four times below. The file is built by
    // hand because WritePng has the shared 48x32 size fixed in it.
    std::vector<uint8_t> row(kWidth * 3 / 2 * 3);
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth / 2 * 3, 4, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < 4; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);

    std::vector<quorbenc::EncoderFrame> frames;
    uint32_t width = 0, height = 0;
    std::string error;
    EXPECT_FALSE(LoadPngFrames(options, &frames, &width, &height, &error));
    // The message must name the offending file and give both sizes, the first frame's being the
    // one that counts.
    EXPECT_NE(error.find("b.png: size 72x4 differs from the first frame's 48x32"), std::string::npos) << error;
}

}  // namespace
