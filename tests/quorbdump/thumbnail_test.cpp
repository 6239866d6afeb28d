// quorbdump thumbnail: the frame a third of the way in, its longer side
// exactly the size asked for, area averaged; read back with libpng.
#include <gtest/gtest.h>
#include <png.h>  // the colour type names

#include <cstdio>
#include <filesystem>

#include "dump_fixtures.h"
#include "tools/quorbdump/picture_scale.h"

using namespace quorbenc;

namespace {

// The picture as the file stores it, in red, green, blue.
std::vector<uint8_t> StoredRgb(const EncoderInput& input, size_t frame) {
    Palette palette = StoredPalette(input.frames[frame].palette);
    std::vector<uint8_t> rgb;
    for (uint8_t index : input.frames[frame].pixels)
        rgb.insert(rgb.end(), {palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]});
    return rgb;
}

// A whole-number resize written the plain way: each output pixel the
// rounded mean of a factor x factor block, or each source pixel repeated.
std::vector<uint8_t> WholeResize(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, uint32_t down,
                                 uint32_t up) {
    uint32_t outWidth = width * up / down, outHeight = height * up / down;
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < outHeight; ++y)
        for (uint32_t x = 0; x < outWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < down; ++dy)
                    for (uint32_t dx = 0; dx < down; ++dx)
                        sum += rgb[((size_t(y) * down / up + dy) * width + x * down / up + dx) * 3 + c];
                out.push_back(uint8_t((sum + down * down / 2) / (down * down)));
            }
    return out;
}

struct ThumbnailCase {
    uint32_t width, height, frames, size;
    uint32_t outWidth, outHeight;
    uint32_t down, up;  // a whole-number resize, or 0 when the sizes do not divide
};

const ThumbnailCase kCases[] = {
    {36, 20, 6, 36, 36, 20, 1, 1},    // as stored
    {36, 20, 6, 18, 18, 10, 2, 1},    // halved
    {36, 20, 7, 9, 9, 5, 4, 1},       // a quarter
    {16, 32, 3, 64, 32, 64, 1, 2},    // tall, doubled
    {36, 20, 6, 7, 7, 4, 0, 0},       // 20 * 7 / 36 = 3.9
    {40, 12, 6, 5, 5, 2, 0, 0},       // 12 * 5 / 40 = 1.5, rounded up
    {400, 4, 2, 100, 100, 1, 0, 0},   // never thinner than a pixel
};

TEST(QuorbdumpThumbnail, LongerSideIsTheSizeAndThePictureIsTheFrameAThirdIn) {
    std::string folder = TestFolder();
    for (const ThumbnailCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.size));
        std::string movie = folder + "/movie.Qrb", png = folder + "/thumb.png";
        EncoderInput input = MakeMovie({c.width, c.height, c.frames, false, HeightScaling::None, {}});
        WriteMovie(input, movie);
        ToolRun run = RunDump({"thumbnail", "--size", std::to_string(c.size), movie, png});
        ASSERT_EQ(run.status, 0) << run.err;
        PngImage image;
        ASSERT_TRUE(ReadPng(png, &image));
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(image.width, c.outWidth);
        EXPECT_EQ(image.height, c.outHeight);
        std::vector<uint8_t> frame = StoredRgb(input, c.frames / 3);
        if (c.down) EXPECT_EQ(image.pixels, WholeResize(frame, c.width, c.height, c.down, c.up));
        else EXPECT_EQ(image.pixels, ScaleRgb(frame.data(), c.width, c.height, c.outWidth, c.outHeight));
    }
    std::filesystem::remove_all(folder);
}

TEST(QuorbdumpThumbnail, AnAreaAverageKeepsTheMeanOfEveryColour) {
    // 3 x 1 into 2 x 1: the middle pixel is split half and half.
    const std::vector<uint8_t> rgb = {0, 30, 255, 90, 60, 255, 180, 90, 0};
    EXPECT_EQ(ScaleRgb(rgb.data(), 3, 1, 2, 1), (std::vector<uint8_t>{30, 40, 255, 150, 80, 85}));
}

TEST(QuorbdumpThumbnail, WrongRequestsAreRefused) {
    std::string folder = TestFolder();
    std::string movie = folder + "/movie.Qrb";
    WriteMovie(MakeMovie({16, 16, 3, false, HeightScaling::None, {}}), movie);
    struct Refusal {
        std::vector<std::string> words;
        int status;
        const char* says;
    };
    const Refusal kRefusals[] = {
        {{"thumbnail", movie}, 2, "needs an output file"},
        {{"thumbnail", "--size", "0", movie, folder + "/t.png"}, 2, "--size must be 1 to 4096"},
        {{"thumbnail", "--size", "4097", movie, folder + "/t.png"}, 2, "--size must be 1 to 4096"},
        {{"thumbnail", folder + "/missing.Qrb", folder + "/t.png"}, 1, "cannot open"},
        {{"thumbnail", movie, folder + "/no/such/folder/t.png"}, 1, "cannot write"},
    };
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.says);
        ToolRun run = RunDump(r.words);
        EXPECT_EQ(run.status, r.status);
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/t.png"));
    std::filesystem::remove_all(folder);
}

}  // namespace
