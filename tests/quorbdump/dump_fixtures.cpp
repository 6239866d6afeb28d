/*
 * Builds small movies whose pictures and sound are known exactly, encodes them to disk, and runs
 * the command-line tool on them through the shell. MakeMovie produces the input, WriteMovie turns
 * it into a file, and RunDump collects exit status and both output streams. Md5Of and ReadPng give
 * tests an independent way to compute digests and read exported pictures. Everything generated
 * follows from the shape and fixed seeds, so repeated runs see the same data.
 */
#include "dump_fixtures.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_folder.h"
#include "tools/encoder/audio_schedule.h"

using namespace quorbenc;

namespace {

// Levels run from 0 to 63 and are widened with LevelToByte, so each one has an exact stored form.
// Seeds 1 and 9 shift the levels by 7 and 63, a difference of 56 modulo 64, so every level differs
// between the two palettes.
quorbenc::Palette ExactPalette(uint32_t seed) {
    quorbenc::Palette palette{};
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 3; ++c) palette[3 * i + c] = LevelToByte(uint8_t((i * (c + 3) + seed * 7) & 63));
    return palette;
}

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after a few steps.
        b = uint8_t(x >> 16);
    }
    return data;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

EncoderInput MakeMovie(const MovieShape& shape) {
    EncoderInput input;
    input.settings.width = shape.width;
    input.settings.height = shape.height;
    input.settings.frameRate = FrameRateForFramesPerSecond(15);
    input.settings.ringFrame = shape.ringFrame;
    input.settings.scaling = shape.scaling;
    for (uint32_t f = 0; f < shape.frames; ++f) {
        // For five frames the places are 0, 1, 1, 1 and 4.
        uint32_t place = f == 2 || f == 3 ? 1 : f;  // frames 2 and 3 repeat frame 1's picture
        EncoderFrame frame;
        frame.pixels.resize(size_t(shape.width) * shape.height);
        for (uint32_t y = 0; y < shape.height; ++y)
            for (uint32_t x = 0; x < shape.width; ++x) {
                // The background stays within 0 to 23, so the square's values from 200 up stand
                // out from it for places up to 55. The square is 8 by 8 pixels and leaves the
                // picture once place * 4 reaches the width, so a long movie ends in frames without
                // it.
                uint8_t value = uint8_t(((x / 4) * 3 + (y / 4) * 5) % 24);
                if (x >= place * 4 && x < place * 4 + 8 && y >= 4 && y < 12) value = uint8_t(200 + place);
                frame.pixels[size_t(y) * shape.width + x] = value;
            }
        // Frame 3 changes the palette alone, which exercises a record with new colours but the
        // same pixels.
        frame.palette = ExactPalette(f == 3 ? 9 : 1);
        input.frames.push_back(std::move(frame));
    }
    uint32_t frameTime = FrameTimeOf(input.settings.frameRate);
    uint32_t seed = 5;
    for (const TrackFormat& format : shape.tracks) {
        // The schedule has to come first, because its totalBytes decides how much sound is
        // generated.
        AudioSchedule schedule =
            ScheduleTrack(format, frameTime, shape.frames, false, DefaultLeadFrames(frameTime));
        EncoderTrack track;
        track.format = format;
        // Each track gets its own seed, so mixing up two tracks of the same format would show in
        // the data.
        track.pcm = Noise(schedule.totalBytes, seed++);
        input.tracks.push_back(std::move(track));
    }
    return input;
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failure the caller still gets the file as far as it was filled.
EncodedFile WriteMovie(const EncoderInput& input, const std::string& path) {
    EncodedFile file;
    std::string error;
    EXPECT_TRUE(EncodeFile(input, &file, &error)) << error;
    EXPECT_TRUE(WriteFileBytes(path.c_str(), file.bytes, &error)) << error;
    return file;
}

std::string TestFolder() { return TestScratchFolder("quorbdump_"); }

ToolRun RunDump(const std::vector<std::string>& words, const std::string& shellFirst) {
    // The counter separates runs within one process, and the process id separates test programs
    // running at the same time in the same folder.
    static int runs = 0;
    std::string base = (std::filesystem::path(::testing::TempDir()) /
                        ("quorbdump_run_" + std::to_string(::getpid()) + "_" + std::to_string(runs++)))
                           .string();
    std::string command = shellFirst.empty() ? "" : shellFirst + "; ";
    command += "'" QUORBDUMP_PATH "'";
    for (const std::string& w : words) command += " '" + w + "'";
    command += " >'" + base + ".out' 2>'" + base + ".err'";
    int raw = std::system(command.c_str());
    ToolRun run;
    // The shell reports a signal as 128 + its number.
    if (raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) < 128) run.status = WEXITSTATUS(raw);
    run.out = ReadAll(base + ".out");
    run.err = ReadAll(base + ".err");
    std::filesystem::remove(base + ".out");
    std::filesystem::remove(base + ".err");
    // The lines come without their newline, and a last line that lacks one is still included.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
}

std::string Md5Of(const void* data, size_t bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, bytes, digest, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        // The high half of each byte comes first, so 0x0A becomes "0a" and the 16 bytes of a
        // digest give 32 digits.
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

bool ReadPng(const std::string& path, PngImage* image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // libpng reports errors by jumping back here with a nonzero value. The block is then skipped,
    // ok stays false, and the cleanup below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        image->width = png_get_image_width(png, info);
        image->height = png_get_image_height(png, info);
        image->colourType = png_get_color_type(png, info);
        png_colorp colours = nullptr;
        // Stays 0 for a picture without a palette, and image->palette is then left as it was.
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count; ++i)
            image->palette.insert(image->palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
        size_t rowBytes = png_get_rowbytes(png, info);
        image->pixels.resize(rowBytes * image->height);
        std::vector<png_bytep> rows(image->height);
        // The row pointers point into pixels, so that vector must have its final size before this
        // and must not be resized until the image is read.
        for (uint32_t y = 0; y < image->height; ++y) rows[y] = image->pixels.data() + y * rowBytes;
        png_read_image(png, rows.data());
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}
