// Seeking in files from our encoder: after any seek the next decoded frame
// is exactly the one playing from the start shows, palette included, and
// the sound starts again with the track bytes of that frame's time.
#include <algorithm>
#include <vector>

#include "encoded_movie.h"
#include "sound/frame_seek.h"
#include "sound/sound_track.h"
#include "sound/track_setup.h"
#include "sound_test_support.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr uint32_t kFrames = 45;
constexpr uint32_t kTrack0 = 1u << QUORB_OPEN_TRACK_SHIFT;

struct Shown {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

struct SeekCase {
    const char* name;
    quorbenc::SyntheticPicture picture;
    uint32_t openFlags;
};

class FrameSeekTest : public SoundTest, public ::testing::WithParamInterface<SeekCase> {
protected:
    void TearDown() override {
        if (handle) QuorbClose(handle);
        RemoveMovie(movie);
        SoundTest::TearDown();
    }
    void Open() {
        if (handle) QuorbClose(handle);
        handle = nullptr;
        RemoveMovie(movie);  // a test may open again
        movie = EncodeMovie("frame_seek", kFrames, {11025, 8, 1, true}, kWidth, kHeight, GetParam().picture);
        ASSERT_FALSE(movie.Path.empty());
        handle = QuorbOpen(movie.Path.c_str(), GetParam().openFlags | kTrack0, 0xFFFFFFFFu);
        ASSERT_NE(handle, nullptr);
        pixels.assign(kWidth * kHeight, 0);
        QuorbSetDestination(handle, 0, 0, kWidth, kHeight, pixels.data(), 0);
    }
    // Decodes the current frame and moves on, as the player does, with the
    // clock held so that nothing is ever late.
    Shown Step(FrameSeeker* seeker) {
        QuorbDecodeFrame(handle);
        if (seeker) seeker->NoteDecodedFrame(handle);
        Shown shown{pixels, std::vector<uint8_t>(handle->Palette, handle->Palette + 768)};
        QuorbAdvance(handle);
        return shown;
    }

    EncodedMovie movie;
    Quorb* handle = nullptr;
    std::vector<uint8_t> pixels;
};

const SeekCase kSeekCases[] = {
    {"Sprites", quorbenc::SyntheticPicture::Sprites, 0},
    {"PaletteCycling", quorbenc::SyntheticPicture::Cycle, 0},
    {"PaletteCyclingPreloaded", quorbenc::SyntheticPicture::Cycle, QUORB_OPEN_PRELOAD},
    {"Scrolling", quorbenc::SyntheticPicture::Scroll, 0},
};

TEST_P(FrameSeekTest, NextFrameIsTheTargetAsPlayedFromTheStart) {
    Open();
    std::vector<Shown> truth;
    for (uint32_t f = 0; f < kFrames; ++f) truth.push_back(Step(nullptr));
    Open();
    FrameSeeker seeker;
    seeker.Start(handle, pixels.data(), uint32_t(pixels.size()));
    for (int f = 0; f < 12; ++f) Step(&seeker);

    // Forward from the picture shown, back to saved pictures and the start,
    // either side of a saved one, the last frame, and past it.
    const uint32_t targets[] = {20, 5, 0, 44, 200, 17, 16, 15, 8, 40, 39, 3, 30};
    for (uint32_t target : targets) {
        ASSERT_TRUE(seeker.Seek(handle, target, nullptr)) << target;
        uint32_t expected = std::min(target, kFrames - 1);
        EXPECT_EQ(handle->FrameNumber, expected);
        EXPECT_EQ(handle->NewPalette, 1u);
        Shown shown = Step(&seeker);
        EXPECT_TRUE(shown.pixels == truth[expected].pixels) << "picture after a seek to " << target;
        EXPECT_TRUE(shown.palette == truth[expected].palette) << "palette after a seek to " << target;
        // Playing on from there stays right too.
        if (expected + 1 < kFrames) {
            EXPECT_TRUE(Step(&seeker).pixels == truth[expected + 1].pixels) << "the frame after " << expected;
        }
    }
    EXPECT_EQ(handle->FramesSkipped, 0u);
}

TEST_P(FrameSeekTest, SoundStartsAgainWithTheTrackBytesOfTheFrame) {
    Open();
    FrameSeeker seeker;
    seeker.Start(handle, pixels.data(), uint32_t(pixels.size()));
    SoundTrack* master = handle->Tracks[0];
    ASSERT_NE(master, nullptr);
    for (int f = 0; f < 30; ++f) Step(&seeker);
    VirtualWaveRecord* device = LastVirtualWave();
    ASSERT_NE(device, nullptr);

    for (uint32_t target : {12u, 25u, 1u, 0u}) {
        ASSERT_TRUE(seeker.Seek(handle, target, nullptr));
        size_t mark = device->Received.size();
        seeker.PrimeSound(handle);
        EXPECT_EQ(master->ExpectedBase, 0u);
        EXPECT_EQ(master->ExpectedX1024, 0u);
        // Played on for a while, the device hears the track from the
        // frame's time on.
        for (int f = 0; f < 6; ++f) {
            Step(&seeker);
            TestClock::Advance(60);
            QuorbServiceSound();
        }
        size_t from = size_t((uint64_t(target) * master->FrameBytesX1024) >> 10);
        ASSERT_GT(device->Received.size(), mark + 2000) << target;
        std::vector<uint8_t> heard(device->Received.begin() + std::ptrdiff_t(mark), device->Received.end());
        size_t compared = std::min(heard.size(), movie.Pcm.size() - from);
        EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + std::ptrdiff_t(compared), movie.Pcm.begin() + std::ptrdiff_t(from)))
            << "the sound after a seek to " << target << " is not the track from byte " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FrameSeekTest, ::testing::ValuesIn(kSeekCases),
                         [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

// Without the memory of any picture (sound only) a seek still moves the
// file and its sound.
class FrameSeekWithoutPicture : public SoundTest {};

TEST_F(FrameSeekWithoutPicture, SoundOnlySeekMovesTheFile) {
    EncodedMovie movie = EncodeMovie("frame_seek_sound_only", 20, {11025, 8, 1, false});
    ASSERT_FALSE(movie.Path.empty());
    Quorb* handle = QuorbOpen(movie.Path.c_str(), kTrack0, 0xFFFFFFFFu);
    ASSERT_NE(handle, nullptr);
    FrameSeeker seeker;
    seeker.Start(handle, nullptr, 0);
    for (int f = 0; f < 5; ++f) {
        QuorbDecodeFrame(handle);
        seeker.NoteDecodedFrame(handle);
        QuorbAdvance(handle);
    }
    EXPECT_TRUE(seeker.Seek(handle, 15, nullptr));
    EXPECT_EQ(handle->FrameNumber, 15u);
    EXPECT_TRUE(seeker.Seek(handle, 2, nullptr));
    EXPECT_EQ(handle->FrameNumber, 2u);
    QuorbClose(handle);
    RemoveMovie(movie);
}

}  // namespace
