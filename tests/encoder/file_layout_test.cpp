/*
 * Checks the encoder's output at byte level and the helpers behind its header values. One small
 * film is encoded and its header words and total size are compared with the input; frame rate
 * conversion and the busiest second are tested on plain numbers. Finally, damaged inputs must make
 * EncodeFile return false with a message naming the problem.
 */
#include <gtest/gtest.h>

#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

using namespace quorbenc;

namespace {

// Reads a little-endian word; at + 3 must lie inside the file. The top byte is widened first
// because shifting it as an int could reach the sign bit.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(FileLayout, HeaderTablesAndRecordsLineUp) {
    SyntheticSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.frames = 10;
    EncoderInput input = MakeSyntheticInput(SyntheticPicture::Sprites, settings, -6666, SyntheticSound::Tone,
                                            {TrackFormat{11025, 8, 2, true}});
    EncodedFile file;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &file, &error)) << error;
    const std::vector<uint8_t>& b = file.bytes;
    EXPECT_EQ(Word(b, 0), 0x32425251u);
    EXPECT_EQ(Word(b, 4), 64u);
    EXPECT_EQ(Word(b, 8), 48u);
    EXPECT_EQ(Word(b, 12), 10u);
    EXPECT_EQ(int32_t(Word(b, 16)), -6666);
    uint32_t treeBlock = Word(b, 52);
    // The file is 104 header bytes, 5 bytes of tables per frame, the tree block and then the
    // records. The record sizes are the words at 104, so any gap or overlap upsets the sum.
    uint64_t total = 104 + 5 * 10 + treeBlock;
    for (int i = 0; i < 10; ++i) total += Word(b, 104 + 4 * i);
    EXPECT_EQ(total, b.size());
}

TEST(FileLayout, FrameRateField) {
    // Negative rates count hundred-thousandths of a second, 100000 / 15 = 6666; positive ones
    // count milliseconds, 1000 / 10 = 100. FrameTimeOf brings both to the first unit.
    EXPECT_EQ(FrameRateForFramesPerSecond(15), -6666);
    EXPECT_EQ(FrameRateForFramesPerSecond(30), -3333);
    EXPECT_EQ(FrameRateForFramesPerSecond(10), 100);
    EXPECT_EQ(FrameRateForFramesPerSecond(0), 0);
    EXPECT_EQ(FrameTimeOf(-6666), 6666u);
    EXPECT_EQ(FrameTimeOf(100), 10000u);
}

TEST(FileLayout, BusiestSecond) {
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        uint32_t frameTime, peakRate, peakFrame;
    };
    std::vector<uint32_t> thirtyOne(31, 10);
    thirtyOne[15] = 100;  // in the candidate windows from frame 1 on, not in frame 0's
    std::vector<uint32_t> sixteen(16, 10);
    // At 6666 a second spans 15 frames. The window from frame 1 takes in the 100 at index 15,
    // giving 14 * 10 + 100 = 240, and is reported as 2 because frames are counted from 1.
    const Case kCases[] = {
        {"window_from_second_frame", thirtyOne, 6666, 14 * 10 + 100, 2},
        {"too_short_for_a_window", {4, 8, 12}, 6666, 24, 1},
        {"no_candidate_window", sixteen, 6666, 0, 1},
        {"untimed_is_the_whole_file", {4, 8, 12, 16}, 0, 40, 1},
    };
    for (const Case& c : kCases) {
        // 99 matches no expected result, so an output left unwritten fails.
        uint32_t rate = 99, frame = 99;
        BusiestSecond(c.sizes, c.frameTime, &rate, &frame);
        EXPECT_EQ(rate, c.peakRate) << c.name;
        EXPECT_EQ(frame, c.peakFrame) << c.name;
    }
}

TEST(FileLayout, InputErrorsAreReported) {
    auto valid = [] {
        return MakeSyntheticInput(SyntheticPicture::Sprites, {16, 16, 2, 1}, -6666, SyntheticSound::Tone,
                                  {TrackFormat{8000, 8, 1, true}});
    };
    struct Case {
        const char* name;
        void (*damage)(EncoderInput&);
        const char* words;
    };
    const Case kCases[] = {
        {"no_frames", [](EncoderInput& in) { in.frames.clear(); }, "no frames"},
        {"too_small", [](EncoderInput& in) { in.settings.width = 3; }, "at least 4"},
        {"wrong_pixel_count", [](EncoderInput& in) { in.frames[1].pixels.pop_back(); }, "frame 1"},
        {"eight_tracks", [](EncoderInput& in) { in.tracks.resize(8, in.tracks[0]); }, "7 sound tracks"},
        {"bad_track", [](EncoderInput& in) { in.tracks[0].format.bits = 12; }, "sound track 0"},
        {"sound_without_clock", [](EncoderInput& in) { in.settings.frameRate = 0; }, "frame rate"},
    };
    for (const Case& c : kCases) {
        // Each case starts from a fresh input and damages one thing, so the message can be tied to
        // it.
        EncoderInput input = valid();
        c.damage(input);
        EncodedFile file;
        std::string error;
        EXPECT_FALSE(EncodeFile(input, &file, &error)) << c.name;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
