// The playback controls in a real player on a private X server: seeking,
// the step back, the volume and muting, with the sound written by SDL's
// disk audio driver and compared with the encoded track.
#include <gtest/gtest.h>

#include <algorithm>

#include "headless_player.h"
#include "movie_fixture.h"
#include "player_on_x.h"
#include "x_session.h"

namespace {

constexpr uint32_t kRate = 11025;
constexpr uint32_t kFps = 10;

// Where frame f's sound starts in the track: f frames' worth of bytes.
size_t SoundOfFrame(uint32_t frame) {
    uint64_t perFrameX1024 = uint64_t(kRate) * 1024 * (100000 / kFps) / 100000;
    return size_t((frame * perFrameX1024) >> 10);
}

class ControlsOnX : public PlayerOnX {
protected:
    void SetUp() override {
        path_ = TempPath("movie.Qrb");
        sound_ = TempPath("sound.raw");
    }
    void TearDown() override {
        std::remove(path_.c_str());
        std::remove(sound_.c_str());
    }

    bool LaunchMovie(const TestMovie& movie, const std::vector<std::string>& switches) {
        std::string error;
        EXPECT_TRUE(WriteMovie(movie, path_, &error)) << error;
        std::vector<std::string> arguments{path_};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        return Launch(24, arguments, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound_}});
    }

    // Waits until the disk output holds at least this many sound bytes.
    std::vector<uint8_t> WaitForSound(size_t bytes) {
        std::vector<uint8_t> kept;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            kept = WithoutSilence(ReadBytes(sound_));
            if (kept.size() >= bytes) break;
            Pause(100);
        }
        return kept;
    }

    std::string path_, sound_;
};

struct SeekStep {
    const char* key;
    int32_t frame;  // the frame the window must show after it
};

// From a paused frame: the seeks clamp at both ends, the step back and
// Enter move by one frame; every picture on the way is the old or the new
// frame, and the one reached is exactly the frame quorbdump writes.
TEST_F(ControlsOnX, SeeksWhilePausedShowTheTargetFrame) {
    TestMovie movie = MakeTestMovie(kWidth, kHeight, 200, kFps, 0);
    AddNoiseTrack(&movie, kRate, true);
    if (!LaunchMovie(movie, {"/L", "/S"})) GTEST_SKIP() << skipReason_;

    Key("space");
    int32_t shown = StillFrame(movie, 1, Doubling::Plain);
    ASSERT_GE(shown, 0);
    const SeekStep steps[] = {
        {"Home", 0},    {"Right", 50},   {"Right", 100}, {"Left", 50}, {"comma", 49}, {"Return", 50},
        {"Up", 199},    {"Right", 199},  {"Down", 0},    {"Left", 0},  {"comma", 0},  {"Right", 50},
    };
    for (const SeekStep& step : steps) {
        Key(step.key);
        ASSERT_TRUE(WaitForFrame(movie, 1, Doubling::Plain, step.frame, {shown, step.frame}))
            << step.key << " from frame " << shown << " did not show frame " << step.frame;
        shown = step.frame;
    }
    std::vector<uint8_t> dumped = DumpedFrame(path_, shown, 1), picture;
    ASSERT_TRUE(CaptureWindow(x_, window_, kWidth, kHeight, &picture));
    if (!dumped.empty()) {
        EXPECT_TRUE(SamePicture(picture, dumped, 24)) << "the window differs from quorbdump's frame";
    }

    // Resumed, the device opens afresh (a new output file) and plays the
    // track from the time of the frame after the one shown.
    Key("space");
    const std::vector<uint8_t>& track = movie.input.tracks[0].pcm;
    std::vector<uint8_t> heard = WaitForSound(4000);
    ASSERT_GE(heard.size(), 4000u) << "no sound after resuming";
    size_t from = SoundOfFrame(uint32_t(shown) + 1);
    ASSERT_LT(from + heard.size(), track.size() + 1);
    size_t same = std::mismatch(heard.begin(), heard.end(), track.begin() + from).first - heard.begin();
    EXPECT_GE(same, 4000u) << "the sound after the seek is not the track from byte " << from;

    Key("Escape");
    std::string errors = EndAndReadErrors();
    EXPECT_NE(errors.find("Skipped frames: 0\n"), std::string::npos) << errors;
}

// Playing, Home goes back to the start: the track's first bytes are heard a
// second time, right after what played before, and nothing counts as skipped.
TEST_F(ControlsOnX, HomeWhilePlayingStartsTheSoundAgain) {
    TestMovie movie = MakeTestMovie(kWidth, kHeight, 40, kFps, 0);
    AddNoiseTrack(&movie, kRate, false);
    if (!LaunchMovie(movie, {"/S"})) GTEST_SKIP() << skipReason_;
    const std::vector<uint8_t>& track = movie.input.tracks[0].pcm;

    std::vector<uint8_t> before = WaitForSound(kRate);  // a second of it
    ASSERT_GE(before.size(), size_t(kRate));
    Key("Home");
    std::string errors = EndAndReadErrors();
    std::vector<uint8_t> heard = WithoutSilence(ReadBytes(sound_));

    const size_t probe = 2000;
    auto again = std::search(heard.begin() + 1, heard.end(), track.begin(), track.begin() + probe);
    ASSERT_NE(again, heard.end()) << "the start of the track was not heard again";
    size_t restart = size_t(again - heard.begin());
    // Up to the seek, the track as it was; after it, the track from its start.
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + restart, track.begin())) << "before the seek";
    size_t after = std::min(heard.size() - restart, track.size());
    EXPECT_TRUE(std::equal(again, again + after, track.begin())) << "after the seek";
    EXPECT_NE(errors.find("Skipped frames: 0\n"), std::string::npos) << errors;
}

struct VolumeCase {
    const char* name;
    const char* keys;    // pressed while paused
    uint32_t tenths;     // the volume they leave, 0 for muted
};

const VolumeCase kVolumeCases[] = {
    {"HalfAfterFiveSteps", "9 9 9 9 9", 5},
    {"FullAgainAfterRaising", "9 9 9 0 0 0 0", 10},
    {"NeverBelowSilence", "9 9 9 9 9 9 9 9 9 9 9 9 0", 1},
    {"Muted", "9 m", 0},
    {"MutedTwiceIsHeardAgain", "9 9 m m", 8},
};

class VolumeTest : public ControlsOnX, public ::testing::WithParamInterface<VolumeCase> {};

// The sound after the change is the track's samples scaled by the volume
// about the silence value (the device opened at resume writes a new file).
TEST_P(VolumeTest, SamplesAreScaledByTheVolume) {
    const VolumeCase& c = GetParam();
    TestMovie movie = MakeTestMovie(kWidth, kHeight, 60, kFps, 0);
    AddNoiseTrack(&movie, kRate, true);
    if (!LaunchMovie(movie, {"/L"})) GTEST_SKIP() << skipReason_;
    Key("space");
    int32_t shown = StillFrame(movie, 1, Doubling::Plain);
    ASSERT_GE(shown, 0);
    Key(c.keys);
    Key("Home");
    ASSERT_TRUE(WaitForFrame(movie, 1, Doubling::Plain, 0, {shown, 0}));
    Key("space");

    uint32_t level = c.tenths * 0xFFFF / 10;
    std::vector<uint8_t> expected;
    const std::vector<uint8_t>& track = movie.input.tracks[0].pcm;
    for (size_t i = SoundOfFrame(1); i < track.size(); ++i) {
        auto scaled = uint8_t(128 + (int32_t(track[i]) - 128) * int32_t(level) / 0xFFFF);
        if (scaled != 0x80) expected.push_back(scaled);
    }
    if (c.tenths == 0) {
        // Muted: a second of output, all of it silence.
        std::vector<uint8_t> written;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (written.size() < kRate && std::chrono::steady_clock::now() < limit) {
            Pause(100);
            written = ReadBytes(sound_);
        }
        ASSERT_GE(written.size(), size_t(kRate));
        EXPECT_TRUE(WithoutSilence(written).empty()) << "sound was heard while muted";
    } else {
        std::vector<uint8_t> heard = WaitForSound(3000);
        ASSERT_GE(heard.size(), 3000u);
        size_t same = std::mismatch(heard.begin(), heard.end(), expected.begin()).first - heard.begin();
        EXPECT_GE(same, 3000u) << "the sound is not the track at " << c.tenths * 10 << "%";
    }
    Key("Escape");
    EndAndReadErrors();
}

INSTANTIATE_TEST_SUITE_P(Keys, VolumeTest, ::testing::ValuesIn(kVolumeCases),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

}  // namespace
