// The playback controls in a real player on a private X server: seeking,
// the step back, the volume and muting, with the sound written by SDL's
// disk audio driver and compared with the encoded track.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "headless_player.h"
#include "movie_fixture.h"
#include "player_on_x.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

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

// The volume holds across files: the next file's device starts at it.
TEST_F(ControlsOnX, VolumeHoldsForTheNextFile) {
    TestMovie first = MakeTestMovie(kWidth, kHeight, 200, kFps, 0);
    TestMovie second = MakeTestMovie(kWidth, kHeight, 60, kFps, 1);
    AddNoiseTrack(&first, kRate, true);
    AddNoiseTrack(&second, kRate, true);
    std::string secondPath = TempPath("second.Qrb"), error;
    ASSERT_TRUE(WriteMovie(second, secondPath, &error)) << error;
    if (!LaunchMovie(first, {secondPath, "/L"})) GTEST_SKIP() << skipReason_;
    Key("space");
    int32_t shown = StillFrame(first, 1, Doubling::Plain);
    ASSERT_GE(shown, 0);
    Key("9 9 9 9 9 9 9");
    Key("Next");
    ASSERT_TRUE(WaitForFrame(second, 1, Doubling::Plain, 0, {-1}));

    uint32_t level = 3 * 0xFFFF / 10;
    std::vector<uint8_t> expected;
    for (uint8_t sample : second.input.tracks[0].pcm) {
        auto scaled = uint8_t(128 + (int32_t(sample) - 128) * int32_t(level) / 0xFFFF);
        if (scaled != 0x80) expected.push_back(scaled);
    }
    std::vector<uint8_t> heard = WaitForSound(3000);
    ASSERT_GE(heard.size(), 3000u);
    size_t same = std::mismatch(heard.begin(), heard.end(), expected.begin()).first - heard.begin();
    EXPECT_GE(same, 3000u) << "the second file's sound is not at 30%";
    Key("Escape");
    EndAndReadErrors();
    std::remove(secondPath.c_str());
}

INSTANTIATE_TEST_SUITE_P(Keys, VolumeTest, ::testing::ValuesIn(kVolumeCases),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

bool IsPalettisedPng(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 33 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
    const char plte[] = "PLTE";
    return bytes[25] == 3 && std::search(bytes.begin(), bytes.end(), plte, plte + 4) != bytes.end();
}

// s saves the frame shown as quorbply-0001.png, then -0002, in the folder
// the player runs in; PageDown goes on to the next file and PageUp back.
TEST_F(ControlsOnX, SavesTheFrameShownAndMovesBetweenFiles) {
    TestMovie first = MakeTestMovie(kWidth, kHeight, 200, kFps, 0);
    TestMovie second = MakeTestMovie(kWidth, kHeight, 20, kFps, 1);
    std::string firstPath = TempPath("first.Qrb"), secondPath = TempPath("second.Qrb"), error;
    ASSERT_TRUE(WriteMovie(first, firstPath, &error)) << error;
    ASSERT_TRUE(WriteMovie(second, secondPath, &error)) << error;
    fs::path folder = TempPath("saved");
    fs::create_directories(folder);
    if (!Launch(24, {firstPath, secondPath, "/L"}, {}, folder.string())) GTEST_SKIP() << skipReason_;

    Key("space");
    int32_t shown = StillFrame(first, 1, Doubling::Plain);
    ASSERT_GE(shown, 0);
    Key("Right");
    ASSERT_TRUE(WaitForFrame(first, 1, Doubling::Plain, shown + 50, {shown, shown + 50}));
    Key("s");
    Key("Right");
    ASSERT_TRUE(WaitForFrame(first, 1, Doubling::Plain, shown + 100, {shown + 50, shown + 100}));
    Key("s");
    std::string png1 = (folder / "quorbply-0001.png").string(), png2 = (folder / "quorbply-0002.png").string();
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
    while (!fs::exists(png2) && std::chrono::steady_clock::now() < limit) Pause(100);
    ASSERT_TRUE(fs::exists(png1) && fs::exists(png2));
    EXPECT_TRUE(IsPalettisedPng(ReadBytes(png1)));
    EXPECT_TRUE(PngPixels(png1, 1) == ExpectedPicture(first, uint32_t(shown + 50), 1)) << "the first saved frame";
    EXPECT_TRUE(PngPixels(png2, 1) == ExpectedPicture(first, uint32_t(shown + 100), 1)) << "the second saved frame";

    // Still paused, each file stops on its first frame.
    Key("Next");
    EXPECT_TRUE(WaitForFrame(second, 1, Doubling::Plain, 0, {-1})) << "PageDown did not go on to the second file";
    Key("Prior");
    EXPECT_TRUE(WaitForFrame(first, 1, Doubling::Plain, 0, {-1})) << "PageUp did not go back to the first file";

    Key("Escape");
    EndAndReadErrors();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::remove(firstPath.c_str());
    std::remove(secondPath.c_str());
}

}  // namespace
