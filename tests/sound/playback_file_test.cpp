// Whole files from our encoder played through the frame cycle on the test
// clock and the virtual device: sound and pictures in step, late frames
// skipped, the sound clock restarted when the file loops.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "encoded_movie.h"
#include "sound_test_support.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
// At 15 frames a second this is three seconds; advancing past the last frame goes back to frame 0.
constexpr uint32_t kFrames = 45;
constexpr uint32_t kTrack0 = 1u << QUORB_OPEN_TRACK_SHIFT;

class PlaybackFileTest : public SoundTest {
protected:
    // The handle is closed before the file is deleted, because an open file may refuse removal. It
    // is still null when Open stopped early.
    void TearDown() override {
        if (handle) QuorbClose(handle);
        RemoveMovie(movie);
        SoundTest::TearDown();
    }
    void Open(const quorbenc::TrackFormat& format, uint32_t flags = 0, uint32_t extraBuffer = 0xFFFFFFFFu) {
        movie = EncodeMovie("sound_playback", kFrames, format, kWidth, kHeight);
        ASSERT_FALSE(movie.Path.empty());
        handle = QuorbOpen(movie.Path.c_str(), flags | kTrack0, extraBuffer);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(handle->MasterTrack, 0);
        master = handle->Tracks[0];
        // Sized before its address is handed over: decoding writes through that pointer, so the
        // vector must not be resized while the handle is open.
        pixels.assign(kWidth * kHeight, 0);
        QuorbSetDestination(handle, 0, 0, kWidth, kHeight, pixels.data(), 0);
        ASSERT_NE(handle->Destination, nullptr);
    }
    // One turn of the player's loop; presentMs is what decoding and
    // presenting a frame cost. Returns the late flag.
    uint8_t PlayFrame(uint32_t presentMs) {
        uint8_t late = QuorbDecodeFrame(handle);
        TestClock::Advance(presentMs);
        QuorbAdvance(handle);
        // The test clock moves only when told to, so each poll adds a millisecond. The cap of
        // 10000 polls, ten seconds, ends the loop if a release never comes.
        for (int polls = 0; QuorbMustWait(handle) && polls < 10000; ++polls) TestClock::Advance(1);
        return late;
    }
    // Whole bytes of sound per frame, from a fixed-point count with ten fraction bits. For 11025
    // Hz, 8-bit stereo that is 22050 bytes a second over 15 frames, about 1470.
    uint32_t Share() const { return master->FrameBytesX1024 >> 10; }

    EncodedMovie movie;
    Quorb* handle = nullptr;
    // Belongs to handle, so it is of use only while that is open.
    SoundTrack* master = nullptr;
    std::vector<uint8_t> pixels;
};

class PlaybackFormatTest : public PlaybackFileTest,
                           public ::testing::WithParamInterface<quorbenc::TrackFormat> {};

TEST_P(PlaybackFormatTest, EveryFrameIsShownWithItsSound) {
    Open(GetParam());
    VirtualWaveRecord* device = LastVirtualWave();
    ASSERT_NE(device, nullptr);
    // Stops one frame short: advancing from the last one would loop the file and restart the sound
    // counts compared below.
    for (uint32_t frame = 0; frame + 1 < kFrames; ++frame) {
        EXPECT_EQ(PlayFrame(5), 0) << frame;
        // Released when the device has played this frame's share of sound.
        int64_t played = static_cast<int64_t>(VirtualWavePlayedAt(device, TestClock::Now)) - 4;
        int64_t due = static_cast<int64_t>(ExpectedPosition(master));
        EXPECT_LE(std::llabs(played - due), Share()) << frame;
    }
    EXPECT_EQ(handle->FramesDecoded, kFrames - 1);
    EXPECT_EQ(handle->FramesSkipped, 0u);
    EXPECT_EQ(master->SilenceCount, 0u);

    // The device got the file's sound, decoded, in order, after its probe;
    // the encoder pads the lead's last second with silence.
    const std::vector<uint8_t>& received = device->Received;
    // Proves the whole track arrived, and also that the resize below only appends silence and
    // cannot cut the expected sound short.
    ASSERT_GT(received.size(), 4u + movie.Pcm.size());
    std::vector<uint8_t> expected = movie.Pcm;
    expected.resize(received.size() - 4, quorbenc::SilenceByte(movie.Format));
    EXPECT_TRUE(std::equal(received.begin() + 4, received.end(), expected.begin()));

    QuorbSummary summary;
    QuorbGetSummary(handle, &summary);
    EXPECT_EQ(summary.FramesDecoded, kFrames - 1);
    EXPECT_EQ(summary.SoundSkips, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaybackFormatTest,
                         ::testing::Values(quorbenc::TrackFormat{11025, 8, 2, false},
                                           quorbenc::TrackFormat{11025, 8, 2, true},
                                           quorbenc::TrackFormat{22050, 16, 1, true},
                                           quorbenc::TrackFormat{22050, 16, 2, false}),
                         [](const ::testing::TestParamInfo<quorbenc::TrackFormat>& info) {
                             // Test names must be unique and free of punctuation, so each field
                             // that differs goes in, as in 11025Hz8BitStereoPlain.
                             const quorbenc::TrackFormat& f = info.param;
                             return std::to_string(f.rate) + "Hz" + std::to_string(f.bits) + "Bit" +
                                    (f.channels == 2 ? "Stereo" : "Mono") +
                                    (f.compressed ? "Compressed" : "Plain");
                         });

TEST_F(PlaybackFileTest, StreamingFileReadsOneBlockAheadPerWait) {
    Open({11025, 8, 2, false}, 0, 8192);
    ASSERT_NE(handle->RingBase, nullptr) << "the file should stream through a ring";
    uint32_t waits = 0;
    for (uint32_t frame = 0; frame + 1 < kFrames; ++frame) {
        QuorbDecodeFrame(handle);
        QuorbAdvance(handle);
        // The wait loop is written out so that the background bytes can be measured around each
        // single call, including the last one, which returns 0.
        for (;;) {
            uint32_t before = handle->BackgroundBytes;
            int32_t wait = QuorbMustWait(handle);
            // One poll may read at most 4096 bytes, half of the 8192 passed to Open, so a waiting
            // caller is never held up by a long read.
            EXPECT_LE(handle->BackgroundBytes - before, 4096u);
            EXPECT_LE(handle->RingFill, handle->RingSize);
            if (!wait) break;
            ++waits;
            TestClock::Advance(1);
        }
    }
    EXPECT_GT(waits, 0u);
    EXPECT_GT(handle->BackgroundBytes, 0u);
    EXPECT_EQ(handle->ReadError, 0u);
    EXPECT_EQ(handle->FramesDecoded, kFrames - 1);
}

TEST_F(PlaybackFileTest, SlowCallerHasItsLateFramesSkipped) {
    Open({11025, 8, 2, false});
    uint32_t lateFlags = 0;
    for (uint32_t frame = 0; frame + 1 < kFrames; ++frame) {
        // Decoding and presenting take 150 ms; a skipped frame costs little.
        uint8_t late = QuorbDecodeFrame(handle);
        lateFlags += late;
        // A shown frame costs 150 ms, over two periods of about 67 ms, so the following one is
        // late. The 2 ms for a late frame lets the picture catch up. The cost depends on the flag,
        // hence no PlayFrame here.
        TestClock::Advance(late ? 2 : 150);
        QuorbAdvance(handle);
        while (QuorbMustWait(handle)) TestClock::Advance(1);
    }
    EXPECT_GT(handle->FramesSkipped, 0u);
    EXPECT_EQ(handle->FramesSkipped, lateFlags);
    // Skipped frames still count as decoded, so this total is the same as in a run without skips.
    EXPECT_EQ(handle->FramesDecoded, kFrames - 1);
}

TEST_F(PlaybackFileTest, NeverSkipDecodesEveryLateFrame) {
    Open({11025, 8, 2, false}, QUORB_OPEN_NEVER_SKIP);
    uint32_t lateFlags = 0;
    // Each frame costs 150 ms whether late or not, so playback keeps falling behind.
    for (uint32_t frame = 0; frame + 1 < kFrames; ++frame) lateFlags += PlayFrame(150);
    EXPECT_GT(lateFlags, 0u);  // the flag is still reported
    EXPECT_EQ(handle->FramesSkipped, 0u);
}

TEST_F(PlaybackFileTest, LoopingRestartsTheSoundClock) {
    Open({11025, 8, 2, false});
    // All 45 frames this time, so the final QuorbAdvance is the one that loops.
    for (uint32_t frame = 0; frame < kFrames; ++frame) PlayFrame(5);
    // The last advance went back to frame 0 and restarted the sound.
    EXPECT_EQ(handle->FrameNumber, 0u);
    EXPECT_EQ(master->WrittenTotal, 0u);
    EXPECT_EQ(master->ExpectedBase, 0u);
    EXPECT_EQ(master->Buffered, 0u);
    // One reset for the loop itself, and none during the pass before it.
    EXPECT_EQ(LastVirtualWave()->Resets, 1u);
    EXPECT_EQ(InstalledSoundDriver.Position(master), 0u);

    // The second pass is paced like the first.
    for (uint32_t frame = 0; frame < 10; ++frame) {
        PlayFrame(5);
        uint32_t position = InstalledSoundDriver.Position(master);
        EXPECT_LE(position, ExpectedPosition(master) + Share()) << frame;
        // The 8 is added to the position, not taken from the expected value, which is unsigned and
        // could wrap near zero. It allows 8 bytes, about 0.4 ms of this format.
        EXPECT_GE(position + 8, ExpectedPosition(master)) << frame;
    }
    // The frame's due position must lie within the sound already written, or its release would
    // wait on bytes the device never got.
    EXPECT_LE(ExpectedPosition(master), master->WrittenTotal);
}

TEST_F(PlaybackFileTest, PauseAndResumeKeepThePictureWithTheSound) {
    Open({11025, 8, 2, false});
    for (uint32_t frame = 0; frame < 10; ++frame) PlayFrame(5);
    ASSERT_EQ(QuorbSoundOn(handle, 0), 1);
    // Five seconds are about 75 frame periods. If the pause counted as lateness, frames would be
    // skipped after it, which the last check rules out.
    TestClock::Advance(5000);
    ASSERT_EQ(QuorbSoundOn(handle, -1), 1);
    // After the lead of silence, frames are released at the sound's pace again.
    for (uint32_t frame = 0; frame < 20; ++frame) {
        PlayFrame(5);
        uint32_t position = InstalledSoundDriver.Position(master);
        EXPECT_GE(position + 8, ExpectedPosition(master)) << frame;
        EXPECT_LE(position, ExpectedPosition(master) + Share()) << frame;
    }
    EXPECT_EQ(handle->FramesSkipped, 0u);
}

}  // namespace
