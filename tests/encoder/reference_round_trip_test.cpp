// Files from the encoder read back with the test's own reference reader:
// every structure where it belongs, every frame's pixels and palette, every
// track's PCM.
#include <gtest/gtest.h>

#include "encoder/reference_playback.h"
#include "tools/encoder/audio_schedule.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

using namespace quorbenc;

namespace {

// Encodes made-up pictures and sounds in memory, has the reference reader parse and decode the
// resulting bytes, and compares what comes back with the input. Picture cases check header fields,
// tree sizes, pixels and palettes frame by frame; sound cases go through one shared helper that
// works out the expected PCM from the same schedule function and settings. A ring frame, where
// switched on, adds one record after the last frame, and the checks expect it to repeat the start.
// The last test puts foreign bytes in front of the header and passes their count to the reader as
// its base.
struct PictureCase {
    const char* name;
    SyntheticPicture picture;
    uint32_t width, height, frames;
    bool ring;
    HeightScaling scaling;
};

// Sizes that are no multiple of 4 leave edge pixels outside the whole 4x4 blocks: 61x37 holds 15x9
// blocks and 7x5 holds a single one. The ring and scaling columns between them reach each of the
// three flag bits checked below.
const PictureCase kPictureCases[] = {
    {"sprites_320x240", SyntheticPicture::Sprites, 320, 240, 16, false, HeightScaling::None},
    {"sprites_odd_size_ring", SyntheticPicture::Sprites, 61, 37, 12, true, HeightScaling::None},
    {"cycle_palette_every_frame", SyntheticPicture::Cycle, 64, 48, 10, false, HeightScaling::Interlace},
    {"scroll_ring", SyntheticPicture::Scroll, 100, 36, 9, true, HeightScaling::Double},
    {"noise", SyntheticPicture::Noise, 32, 32, 5, false, HeightScaling::None},
    {"one_block", SyntheticPicture::Sprites, 7, 5, 4, true, HeightScaling::None},
    {"single_frame", SyntheticPicture::Scroll, 48, 16, 1, false, HeightScaling::None},
};

class PictureRoundTrip : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureRoundTrip, DecodesToTheInputPixelsAndPalettes) {
    const PictureCase& c = GetParam();
    EncoderInput input = MakeSyntheticInput(c.picture, {c.width, c.height, c.frames, 3}, -6666,
                                            SyntheticSound::Silence, {});
    input.settings.ringFrame = c.ring;
    input.settings.scaling = c.scaling;
    EncodedFile encoded;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &encoded, &error)) << error;

    reference::Playback playback;
    ASSERT_TRUE(reference::Play(encoded.bytes, 0, &playback, &error)) << error;
    const reference::File& file = playback.file;
    // Bit 0 is the ring frame, bit 1 interlace and bit 2 doubling. The scroll_ring case has ring
    // and Double, so it expects 1 + 4 = 5.
    uint32_t expectedFlags = (c.ring ? 1u : 0u) | (c.scaling == HeightScaling::Interlace ? 2u : 0u) |
                             (c.scaling == HeightScaling::Double ? 4u : 0u);
    EXPECT_EQ(file.flags, expectedFlags);
    EXPECT_EQ(file.frames, c.frames);
    // The ring frame has an entry in the size table but is not counted in the header: scroll_ring
    // states 9 frames and has 10 sizes.
    EXPECT_EQ(file.frameSizes.size(), c.frames + (c.ring ? 1u : 0u));
    EXPECT_EQ(file.reserved, 0u);
    EXPECT_EQ(file.treeBlockSize % 4, 0u);
    // Padding to a 32-bit boundary may add at most 31 bits. Should the trees take more bits than
    // the block holds, the unsigned difference wraps to a huge number and the check fails as well.
    EXPECT_LT(file.treeBlockSize * 8 - file.treeBitsUsed, 32u);
    for (int i = 0; i < 4; ++i) {
        const reference::WordTree& tree = file.trees[i];
        // A binary tree with n leaves has 2n - 1 nodes and leaves together, at 4 bytes each.
        // Unmatched codes add 12 bytes once, whether one code or all three lack a leaf. Two leaves
        // with an unmatched code give 4 * 3 + 12 = 24.
        EXPECT_EQ(file.treeSize[i], 4 * (2 * tree.leaves - 1) + (tree.anyCodeUnmatched ? 12 : 0)) << i;
    }
    Palette shown{};
    for (size_t r = 0; r < playback.pixels.size(); ++r) {
        // The record after the last frame is the ring frame, which must show frame 0 again.
        const EncoderFrame& frame = input.frames[r < c.frames ? r : 0];
        // Pixels beyond the last whole block are not coded, so a plain comparison of the full
        // picture would not do for sizes such as 61x37.
        EXPECT_TRUE(reference::CoveredAreaEqual(playback.pixels[r], frame.pixels, c.width, c.height)) << r;
        Palette stored = StoredPalette(frame.palette);
        EXPECT_EQ(playback.palettes[r], stored) << r;
        // Bit 0 of the frame type marks a palette chunk. The first record must have one even if
        // its palette equals the zeroed start value; later ones have it exactly when the stored
        // palette changed. Comparing stored palettes means that input palettes which become equal
        // in storage count as unchanged.
        EXPECT_EQ((file.frameTypes[r] & 1) != 0, r == 0 || stored != shown) << r;
        shown = stored;
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Synthetic, PictureRoundTrip, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SoundCase {
    const char* name;
    TrackFormat format;
};

// All eight combinations of sample size, channel count and packing. The order matters to the
// seven-track test, which takes the first seven.
const SoundCase kSoundCases[] = {
    {"mono8_plain", {8000, 8, 1, false}},     {"mono8_packed", {8000, 8, 1, true}},
    {"stereo8_plain", {11025, 8, 2, false}},  {"stereo8_packed", {11025, 8, 2, true}},
    {"mono16_plain", {22050, 16, 1, false}},  {"mono16_packed", {22050, 16, 1, true}},
    {"stereo16_plain", {44100, 16, 2, false}}, {"stereo16_packed", {44100, 16, 2, true}},
};

// What the tracks should carry: the input cut or padded with silence to the schedule.
std::vector<uint8_t> ExpectedPcm(const EncoderTrack& track, uint32_t total) {
    std::vector<uint8_t> pcm(track.pcm.begin(), track.pcm.begin() + std::min<size_t>(total, track.pcm.size()));
    // Silence is the midpoint 0x80 for unsigned 8-bit samples and 0 for 16-bit ones. After a cut
    // the length is already right and this changes nothing.
    pcm.resize(total, track.format.bits == 8 ? 0x80 : 0);
    return pcm;
}

// The ring argument must agree with input.settings.ringFrame: the encoder reads the setting, while
// the expected schedule is built from the argument.
void CheckTracks(const EncoderInput& input, bool ring) {
    EncodedFile encoded;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &encoded, &error)) << error;
    reference::Playback playback;
    ASSERT_TRUE(reference::Play(encoded.bytes, 0, &playback, &error)) << error;
    uint32_t frameTime = FrameTimeOf(input.settings.frameRate);
    for (size_t t = 0; t < input.tracks.size(); ++t) {
        const EncoderTrack& track = input.tracks[t];
        AudioSchedule schedule = ScheduleTrack(track.format, frameTime, uint32_t(input.frames.size()), ring,
                                               DefaultLeadFrames(frameTime));
        std::vector<uint8_t> expected = ExpectedPcm(track, schedule.totalBytes);
        EXPECT_EQ(playback.pcm[t], expected) << "track " << t;
        EXPECT_EQ(playback.file.audioRate[t], RateWord(track.format));
        EXPECT_EQ(playback.file.audioSize[t], schedule.slices[0].bytes);
        if (ring) {
            const AudioSlice& slice = schedule.slices.back();
            // The ring frame's sound is a stretch of the track itself, so start and length index
            // the expected PCM and must stay inside it.
            std::vector<uint8_t> ringExpected(expected.begin() + slice.start,
                                              expected.begin() + slice.start + slice.bytes);
            EXPECT_EQ(playback.ringPcm[t], ringExpected) << "track " << t;
        }
    }
    // The header has room for seven tracks; slots without one must hold zeros.
    for (size_t t = input.tracks.size(); t < 7; ++t) {
        EXPECT_EQ(playback.file.audioRate[t], 0u);
        EXPECT_EQ(playback.file.audioSize[t], 0u);
    }
}

class SoundRoundTrip : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundRoundTrip, EveryFormatDecodesToItsPcm) {
    for (SyntheticSound sound : {SyntheticSound::Chirp, SyntheticSound::Noise}) {
        EncoderInput input = MakeSyntheticInput(SyntheticPicture::Sprites, {32, 16, 20, 5}, -6666, sound,
                                                {GetParam().format});
        input.settings.ringFrame = true;
        CheckTracks(input, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundRoundTrip, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundRoundTrip, SevenTracksShortAndLongSound) {
    std::vector<TrackFormat> formats;
    for (const SoundCase& c : kSoundCases) formats.push_back(c.format);
    formats.resize(7);
    EncoderInput input = MakeSyntheticInput(SyntheticPicture::Cycle, {16, 16, 12, 9}, 100, SyntheticSound::Tone,
                                            formats);
    // Tracks 0 and 2 are 8-bit formats, so the silence expected for them is 0x80, for track 2 from
    // the first byte on.
    input.tracks[0].pcm.resize(100);                        // shorter than the video: padded with silence
    input.tracks[1].pcm.resize(input.tracks[1].pcm.size() * 3, 7);  // longer: cut
    input.tracks[2].pcm.clear();                             // no sound at all: silence
    CheckTracks(input, false);
}

TEST(FileLayout, HolderBytesComeFirstAndOffsetsStayRelative) {
    EncoderInput input = MakeSyntheticInput(SyntheticPicture::Sprites, {24, 20, 3, 1}, -6666,
                                            SyntheticSound::Tone, {TrackFormat{8000, 8, 1, true}});
    input.settings.holder.assign(95232, 0x5A);
    EncodedFile encoded;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &encoded, &error)) << error;
    EXPECT_EQ(encoded.summary.headerOffset, 95232u);
    EXPECT_EQ(encoded.bytes[95231], 0x5A);
    reference::Playback playback;
    ASSERT_TRUE(reference::Play(encoded.bytes, 95232, &playback, &error)) << error;
    EXPECT_TRUE(reference::CoveredAreaEqual(playback.pixels[2], input.frames[2].pixels, 24, 20));
    // Record offsets count from the start of the bytes, holder included, so the last record must
    // end exactly at the end of the file.
    EXPECT_EQ(playback.file.recordOffsets.back() + playback.file.frameSizes.back(), encoded.bytes.size());
}

}  // namespace
