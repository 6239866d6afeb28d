// Whole files from our encoder played through the frame cycle with the
// DirectSound driver on the virtual looping sound service: every frame is
// released when its sound plays, and what plays is the file's sound.
#include <algorithm>
#include <cstdlib>

#include "direct_sound_fixture.h"
#include "encoded_movie.h"

namespace {

constexpr uint32_t kFrames = 45;

class DirectSoundPlaybackTest : public DirectSoundFixture,
                                public ::testing::WithParamInterface<quorbenc::TrackFormat> {
protected:
    void TearDown() override {
        if (handle_) QuorbClose(handle_);
        RemoveMovie(movie_);
        DirectSoundFixture::TearDown();
    }
    EncodedMovie movie_;
    Quorb* handle_ = nullptr;
};

TEST_P(DirectSoundPlaybackTest, EveryFrameIsReleasedWithItsSound) {
    movie_ = EncodeMovie("direct_sound_playback", kFrames, GetParam());
    ASSERT_FALSE(movie_.Path.empty());
    handle_ = QuorbOpen(movie_.Path.c_str(), 1u << QUORB_OPEN_TRACK_SHIFT, 0xFFFFFFFFu);
    ASSERT_NE(handle_, nullptr);
    SoundTrack* master = handle_->Tracks[0];
    ASSERT_NE(master, nullptr);
    std::vector<uint8_t> pixels(64 * 48);
    QuorbSetDestination(handle_, 0, 0, 64, 48, pixels.data(), 0);
    auto buffers = VirtualSecondaryBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    VirtualSoundBuffer* buffer = buffers[0];

    const int64_t share = master->FrameBytesX1024 >> 10;
    for (uint32_t frame = 0; frame + 1 < kFrames; ++frame) {
        EXPECT_EQ(QuorbDecodeFrame(handle_), 0) << frame;
        TestClock::Advance(5);
        QuorbAdvance(handle_);
        for (int polls = 0; QuorbMustWait(handle_) && polls < 10000; ++polls) TestClock::Advance(1);
        // Released when the buffer has played this frame's share of sound.
        AdvanceVirtualBuffer(buffer);
        const int64_t played = int64_t(buffer->PlayedTotal);
        const int64_t due = int64_t(ExpectedPosition(master));
        EXPECT_LE(std::llabs(played - due), share) << frame;
    }
    EXPECT_EQ(handle_->FramesSkipped, 0u);

    // Heard: the file's sound in order, then the silence the encoder pads
    // the lead with; never a stale byte of the buffer.
    const std::vector<uint8_t>& heard = buffer->Played;
    ASSERT_GT(heard.size(), movie_.Pcm.size() / 2);
    std::vector<uint8_t> expected = movie_.Pcm;
    expected.resize(std::max(expected.size(), heard.size()), quorbenc::SilenceByte(movie_.Format));
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
}

INSTANTIATE_TEST_SUITE_P(Formats, DirectSoundPlaybackTest,
                         ::testing::Values(quorbenc::TrackFormat{11025, 8, 2, true},
                                           quorbenc::TrackFormat{22050, 16, 2, false}),
                         [](const ::testing::TestParamInfo<quorbenc::TrackFormat>& info) {
                             const quorbenc::TrackFormat& f = info.param;
                             return std::to_string(f.rate) + "Hz" + std::to_string(f.bits) + "Bit" +
                                    (f.compressed ? "Compressed" : "Plain");
                         });

}  // namespace
