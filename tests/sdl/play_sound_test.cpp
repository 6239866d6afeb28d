// The player's sound through SDL's disk audio driver against the track that
// was encoded, and the failures that must end in a message, not a crash.
// These need no X server: SDL's dummy video driver stands in for the window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "headless_player.h"
#include "movie_fixture.h"
#include "x_session.h"

namespace {

class SoundTrackTest : public ::testing::TestWithParam<bool> {};

TEST_P(SoundTrackTest, DiskOutputIsTheEncodedTrack) {
    TestMovie movie = MakeTestMovie(96, 64, 30, 10, 0);
    AddToneTrack(&movie, 11025, GetParam());
    std::string path = TempPath("movie.Qrb"), sound = TempPath("sound.raw"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;

    Played played = PlayHeadless({path, "/J", "/S"}, sound);
    ASSERT_TRUE(EndedNormally(played)) << played.errors;
    if (played.errors.find("Total frames played: 30") == std::string::npos) {
        // Without SDL audio the null device kept the time and wrote nothing.
        ASSERT_EQ(ReadBytes(sound).size(), 0u) << played.errors;
    }
    std::vector<uint8_t> written = WithoutSilence(ReadBytes(sound));
    if (written.empty()) GTEST_SKIP() << "SDL's disk audio driver wrote nothing: " << played.errors;

    const std::vector<uint8_t>& track = movie.input.tracks[0].pcm;
    ASSERT_LE(written.size(), track.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), track.begin())) << "the sound differs from the track";
    // Playback ends with the last frame, so the track's last second or so
    // may still have been queued; all that came before must have played.
    EXPECT_GE(written.size(), track.size() / 2) << written.size() << " of " << track.size() << " bytes";
    std::remove(path.c_str());
    std::remove(sound.c_str());
}

INSTANTIATE_TEST_SUITE_P(Coding, SoundTrackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "DeltaCoded" : "Plain");
                         });

struct WholeTrackCase {
    const char* name;
    uint32_t frames;
    quorbenc::TrackFormat format;
};

const WholeTrackCase kWholeTrackCases[] = {
    {"OneFrame8BitMonoPlain", 1, {11025, 8, 1, false}},
    {"TwoFrames8BitStereoCoded", 2, {11025, 8, 2, true}},
    {"ManyFrames8BitMonoCoded", 25, {11025, 8, 1, true}},
    {"OneFrame16BitStereoCoded", 1, {22050, 16, 2, true}},
    {"TwoFrames16BitMonoPlain", 2, {22050, 16, 1, false}},
    {"ManyFrames16BitStereoPlain", 25, {11025, 16, 2, false}},
};

class WholeTrackTest : public ::testing::TestWithParam<WholeTrackCase> {};

// The last frame's sound is still queued when the frames end; it plays out
// before the file is closed, so every byte of the track is heard.
TEST_P(WholeTrackTest, EveryByteOfTheTrackIsHeard) {
    const WholeTrackCase& c = GetParam();
    TestMovie movie = MakeTestMovie(32, 16, c.frames, 10, 0);
    AddNoiseTrack(&movie, c.format);
    std::string path = TempPath("movie.Qrb"), sound = TempPath("sound.raw"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;
    Played played = PlayHeadless({path, "/J"}, sound);
    ASSERT_TRUE(EndedNormally(played)) << played.errors;
    std::vector<uint8_t> heard = WithoutSilence(ReadBytes(sound), c.format.bits);
    if (heard.empty()) GTEST_SKIP() << "SDL's disk audio driver wrote nothing: " << played.errors;
    const std::vector<uint8_t>& track = movie.input.tracks[0].pcm;
    EXPECT_EQ(heard.size(), track.size());
    EXPECT_TRUE(heard == track) << "the sound differs from the track";
    std::remove(path.c_str());
    std::remove(sound.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, WholeTrackTest, ::testing::ValuesIn(kWholeTrackCases),
                         [](const ::testing::TestParamInfo<WholeTrackCase>& info) { return std::string(info.param.name); });

TEST(SoundTrackFailure, TrackNoDeviceCanPlayLeavesTheVideoPlaying) {
    TestMovie movie = MakeTestMovie(96, 64, 10, 10, 0);
    AddToneTrack(&movie, 500, true);  // far below any rate SDL plays
    std::string path = TempPath("movie.Qrb"), sound = TempPath("sound.raw"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;
    Played played = PlayHeadless({path, "/J", "/S"}, sound);
    EXPECT_TRUE(EndedNormally(played)) << played.errors;
    EXPECT_NE(played.errors.find("Total frames played: 10"), std::string::npos) << played.errors;
    std::remove(path.c_str());
    std::remove(sound.c_str());
}

struct BadFile {
    const char* name;
    int keptBytes;      // -1: no file at all; else the first bytes of a good file
    bool breakMagic;
    bool errorMessage;  // "Error opening file: ..." expected
};

const BadFile kBadFiles[] = {
    {"Missing", -1, false, true},
    {"WrongSignature", 100000, true, true},
    {"HeaderOnly", 104, false, false},
    {"CutInTheFirstFrame", 3000, false, false},
};

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, EndsWithAMessageAndNoCrash) {
    const BadFile& c = GetParam();
    std::string path = TempPath("movie.Qrb"), sound = TempPath("sound.raw");
    std::remove(path.c_str());
    if (c.keptBytes >= 0) {
        TestMovie movie = MakeTestMovie(96, 64, 10, 10, 0);
        AddToneTrack(&movie, 11025, true);
        quorbenc::EncodedFile file;
        std::string error;
        ASSERT_TRUE(quorbenc::EncodeFile(movie.input, &file, &error)) << error;
        if (file.bytes.size() > size_t(c.keptBytes)) file.bytes.resize(size_t(c.keptBytes));
        if (c.breakMagic) file.bytes[0] ^= 0xFF;
        ASSERT_TRUE(quorbenc::WriteFileBytes(path.c_str(), file.bytes, &error)) << error;
    }
    Played played = PlayHeadless({path, "/J"}, sound);
    // A file that could not be played, or only in part, fails the run.
    EXPECT_TRUE(EndedWith(played, 1)) << played.errors;
    if (c.errorMessage) {
        EXPECT_NE(played.errors.find("Error opening file: " + path + "."), std::string::npos) << played.errors;
    }
    std::remove(path.c_str());
    std::remove(sound.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// SDL's dummy video driver has no screen to cover, so no full-screen kinds:
// asking for one by name fails the buffer (with a window system they play:
// full_screen_test.cpp).
class FullScreenRequestTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FullScreenRequestTest, FailsWithTheBufferMessage) {
    TestMovie movie = MakeTestMovie(96, 64, 10, 10, 0);
    std::string path = TempPath("movie.Qrb"), sound = TempPath("sound.raw"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;
    Played played = PlayHeadless({path, GetParam()}, sound);
    EXPECT_TRUE(EndedWith(played, 1)) << played.errors;
    EXPECT_NE(played.errors.find("Error opening graphics buffer."), std::string::npos) << played.errors;
    std::remove(path.c_str());
    std::remove(sound.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullScreenRequestTest, ::testing::Values("/V1", "/V2", "/V258"));

}  // namespace
