// quorbdump frames and audio: PNGs and WAVs read back with libpng and
// libsndfile hold the encoder's input.
#include <gtest/gtest.h>
#include <png.h>  // the colour type names
#include <sndfile.h>

#include <cstdio>
#include <filesystem>

#include "dump_fixtures.h"

using namespace quorbenc;

namespace {

// Writes small movies with the encoder, runs quorbdump on them and compares what it extracts with
// the encoder's input. Each test builds its input with MakeMovie, stores it with WriteMovie, runs
// the tool through RunDump and checks the exit status before looking at the output. Pixels and
// samples must match exactly, compressed tracks included, while palettes are compared in the form
// StoredPalette gives them. The last test covers a request for a track the movie does not have.
TEST(QuorbdumpFrames, OnePngPerFrameWithItsPalette) {
    std::string folder = TestFolder();
    std::string path = folder + "/movie.Qrb";
    EncoderInput input = MakeMovie({36, 20, 5, false, HeightScaling::None, {}});
    WriteMovie(input, path);
    std::string out = folder + "/png/deeper";  // made when missing
    ToolRun run = RunDump({"frames", path, out});
    ASSERT_EQ(run.status, 0) << run.err;
    size_t files = 0;
    // Counts what the folder holds, so a surplus file fails the test too; the loop below looks up
    // only the names it expects.
    for (auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
    EXPECT_EQ(files, input.frames.size());
    for (size_t f = 0; f < input.frames.size(); ++f) {
        SCOPED_TRACE(f);
        char name[32];
        // Numbers start at 0 and are padded to five digits: frame 3 is frame-00003.png.
        std::snprintf(name, sizeof name, "/frame-%05zu.png", f);
        PngImage image;
        ASSERT_TRUE(ReadPng(out + name, &image));
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
        ASSERT_EQ(image.width, 36u);
        ASSERT_EQ(image.height, 20u);
        Palette stored = StoredPalette(input.frames[f].palette);
        EXPECT_EQ(image.palette, std::vector<uint8_t>(stored.begin(), stored.end()));
        // Only whole 4 x 4 blocks are stored; the 36 x 20 frame has no others.
        EXPECT_EQ(image.pixels, input.frames[f].pixels);
    }
}

TEST(QuorbdumpAudio, WavHoldsTheTrack) {
    const std::vector<TrackFormat> kTracks = {
        {11025, 8, 1, false}, {22050, 16, 2, true}, {8000, 8, 2, true}, {16000, 16, 1, false}};
    std::string folder = TestFolder();
    std::string path = folder + "/movie.Qrb";
    EncoderInput input = MakeMovie({32, 16, 6, false, HeightScaling::None, kTracks});
    WriteMovie(input, path);
    for (size_t t = 0; t < kTracks.size(); ++t) {
        SCOPED_TRACE(t);
        const TrackFormat& format = kTracks[t];
        std::string wav = folder + "/track" + std::to_string(t) + ".wav";
        ToolRun run = RunDump({"audio", path, "--track", std::to_string(t), wav});
        ASSERT_EQ(run.status, 0) << run.err;

        // libsndfile wants the format field to be zero when a file is opened for reading; the
        // empty braces clear it.
        SF_INFO info{};
        SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.samplerate, int(format.rate));
        EXPECT_EQ(info.channels, int(format.channels));
        EXPECT_EQ(info.format, SF_FORMAT_WAV | (format.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8));
        const std::vector<uint8_t>& pcm = input.tracks[t].pcm;
        // Samples are counted over all channels, while a libsndfile frame holds one sample per
        // channel: 400 bytes of 16-bit stereo are 200 samples in 100 frames.
        size_t samples = pcm.size() / (format.bits / 8);
        ASSERT_EQ(uint64_t(info.frames) * format.channels, samples);
        std::vector<short> got(samples);
        EXPECT_EQ(sf_read_short(file, got.data(), sf_count_t(samples)), sf_count_t(samples));
        sf_close(file);
        size_t mismatches = 0;
        // sf_read_short widens 8-bit samples to 16 bits, so the expected value is scaled alike:
        // byte 128 gives 0, 0 gives -32768, 255 gives 32512. The 16-bit input is little-endian:
        // bytes 0x34 0x12 make 0x1234.
        for (size_t i = 0; i < samples; ++i) {
            short want = format.bits == 16 ? short(uint16_t(pcm[2 * i] | pcm[2 * i + 1] << 8))
                                           : short((int(pcm[i]) - 128) * 256);
            mismatches += got[i] != want;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(QuorbdumpAudio, MissingTrackIsAnError) {
    std::string folder = TestFolder();
    std::string path = folder + "/silent.Qrb";
    WriteMovie(MakeMovie({32, 16, 2, false, HeightScaling::None, {}}), path);
    // Without tracks even number 0 is out of range, and the failed run must leave no WAV behind.
    ToolRun run = RunDump({"audio", path, "--track", "0", folder + "/none.wav"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(path + ": has no track 0"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.wav"));
}

}  // namespace
