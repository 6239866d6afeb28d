// Files from the encoder played through the player's own decoder: opened
// with QuorbOpen, decoded frame by frame into an 8-bit buffer with
// DecodeHandleVideo and stepped with QuorbAdvance; every track's chunks
// decoded into a small ring with the audio chunk decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "container/container.h"
#include "decode/frame_step.h"
#include "blit/cpu_features.h"
#include "quorb/quorb.h"
#include "sound/audio_chunk.h"
#include "tools/encoder/audio_schedule.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

using namespace quorbenc;

namespace {

// Returns the path even when writing fails, since EXPECT does not stop the test. The caller
// removes the file.
std::string WriteTemporary(const std::vector<uint8_t>& bytes, const std::string& name) {
    // Test cases run side by side as separate processes: the name of the
    // running test keeps their files apart.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name contains a slash, which would otherwise be taken as a directory
    // in the path.
    std::replace(test.begin(), test.end(), '/', '_');
    std::string path =
        (std::filesystem::temp_directory_path() / ("quorbenc_" + test + "_" + name + ".Qrb")).string();
    std::string error;
    EXPECT_TRUE(WriteFileBytes(path.c_str(), bytes, &error)) << error;
    return path;
}

// Rows of the stored frame as the destination holds them with scaling.
bool DestinationMatches(const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& frame, uint32_t width,
                        uint32_t height, HeightScaling scaling) {
    // Only whole 4 by 4 blocks are compared: a 45 by 29 frame is checked over 44 by 28, and the
    // remaining column and row may hold anything.
    for (uint32_t y = 0; y < height / 4 * 4; ++y) {
        for (uint32_t x = 0; x < width / 4 * 4; ++x) {
            uint8_t want = frame[size_t(y) * width + x];
            if (scaling == HeightScaling::None) {
                if (buffer[size_t(y) * width + x] != want) return false;
            } else {
                // Stored row y lands on row 2y for both scaled modes. Only Double must repeat it
                // on row 2y + 1; for Interlace that row is not looked at.
                if (buffer[size_t(2 * y) * width + x] != want) return false;
                if (scaling == HeightScaling::Double && buffer[size_t(2 * y + 1) * width + x] != want) return false;
            }
        }
    }
    return true;
}

// A ring of PCM like a track's, small enough that chunks wrap around it.
struct PcmRing {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64 * 4096);
    size_t write = 0;
    std::vector<uint8_t> collected;

    // Decodes one chunk at the write position and then copies it out in play order, before a later
    // chunk can overwrite it. Calls must follow frame order, because both the ring position and
    // the collected bytes carry over.
    void Take(const uint8_t* chunk, uint32_t rateWord, std::vector<uint8_t>& treeArea) {
        uint32_t count = AudioChunkBytes(chunk, rateWord);
        // A chunk longer than the ring would overwrite its own beginning.
        ASSERT_LE(count, bytes.size()) << "ring too small for the test";
        uint8_t* start = bytes.data();
        uint8_t* end = bytes.data() + bytes.size();
        // The compressed decoder takes the chunk from its start, while plain PCM begins after the
        // 4-byte length.
        if (rateWord & QUORB_RATE_COMPRESSED)
            DecodeAudioChunk(chunk, count, treeArea.data(), start, end, start + write);
        else
            CopyAudioChunk(chunk + 4, count, start, end, start + write);
        for (uint32_t i = 0; i < count; ++i) collected.push_back(bytes[(write + i) % bytes.size()]);
        // Staying below the ring size keeps the next start inside the buffer: 262000 + 1000 wraps
        // to 856 in 262144 bytes.
        write = (write + count) % bytes.size();
    }
};

struct PlayCase {
    const char* name;
    SyntheticPicture picture;
    uint32_t width, height, frames;
    bool ring;
    HeightScaling scaling;
    uint32_t openFlags;
    std::vector<TrackFormat> tracks;
};

// The cases vary size, ring frame, scaling and track formats together. 45 by 29 leaves pixels
// outside the blocks, seven tracks is the most the encoder accepts, and the two cases without
// tracks have no sound to compare.
std::vector<PlayCase> PlayCases() {
    return {
        {"sprites_qvga_sound", SyntheticPicture::Sprites, 320, 240, 20, false, HeightScaling::None, 0,
         {{22050, 16, 2, true}}},
        {"sprites_odd_narrow_ring", SyntheticPicture::Sprites, 45, 29, 14, true, HeightScaling::None, 0,
         {{11025, 8, 2, true}}},
        {"cycle_palette_every_frame", SyntheticPicture::Cycle, 64, 40, 12, true, HeightScaling::None,
         QUORB_OPEN_PRELOAD, {{8000, 8, 1, false}, {8000, 16, 1, true}}},
        {"scroll_interlaced", SyntheticPicture::Scroll, 96, 48, 10, false, HeightScaling::Interlace, 0,
         {{22050, 16, 1, false}}},
        {"scroll_doubled_ring", SyntheticPicture::Scroll, 60, 32, 9, true, HeightScaling::Double, 0, {}},
        {"noise_seven_tracks", SyntheticPicture::Noise, 32, 24, 6, false, HeightScaling::None, 0,
         {{8000, 8, 1, true}, {8000, 8, 2, true}, {8000, 16, 1, true}, {8000, 16, 2, true},
          {11025, 8, 1, false}, {11025, 16, 2, false}, {44100, 16, 2, true}}},
        {"long_skip_runs_wide", SyntheticPicture::Cycle, 640, 400, 3, false, HeightScaling::None, 0, {}},
    };
}

// Encodes one case, opens the file and walks it one step past the end of the film, comparing
// palette and picture at each step. With sound, the chunks met on the first pass are gathered per
// track and compared at the end with the source PCM.
void PlayThrough(const PlayCase& c, bool withSound) {
    EncoderInput input = MakeSyntheticInput(c.picture, {c.width, c.height, c.frames, 7}, -6666,
                                            SyntheticSound::Chirp, c.tracks);
    input.settings.ringFrame = c.ring;
    input.settings.scaling = c.scaling;
    EncodedFile encoded;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &encoded, &error)) << error;
    std::string path = WriteTemporary(encoded.bytes, c.name);

    Quorb* q = QuorbOpen(path.c_str(), c.openFlags, 0xFFFFFFFFu);
    ASSERT_NE(q, nullptr);
    // Interlace doubles the height as well, though it fills only every other row.
    uint32_t rows = c.scaling == HeightScaling::None ? c.height : 2 * c.height;
    EXPECT_EQ(q->Height, rows);
    // A pixel that is never written keeps 0xEE and so does not pass for colour 0.
    std::vector<uint8_t> buffer(size_t(c.width) * rows, 0xEE);
    QuorbSetDestination(q, 0, 0, int32_t(c.width), int32_t(rows), buffer.data(), 0);

    std::vector<PcmRing> rings(c.tracks.size());
    std::vector<uint8_t> treeArea(8192);
    // Every record in play order, then the wrap: ring frame and frame 1, or frame 0.
    uint32_t steps = c.frames + (c.ring ? 2 : 1);
    for (uint32_t step = 0; step < steps; ++step) {
        // The picture expected and the record holding it differ only at the ring frame. With 14
        // frames and a ring, step 14 is record 14 showing picture 0, and step 15 is record 1.
        // Without a ring, 20 frames wrap at step 20 straight to record 0.
        uint32_t shown = step < c.frames ? step : (c.ring && step == c.frames ? 0 : (c.ring ? 1 : 0));
        uint32_t record = step < c.frames ? step : (c.ring && step == c.frames ? c.frames : shown);
        ASSERT_EQ(q->FrameNumber, record) << "step " << step;
        // The palette must be in place before the video is decoded, right after opening or
        // advancing. 768 bytes are 256 entries of three channels.
        EXPECT_EQ(0, std::memcmp(q->Palette, StoredPalette(input.frames[shown].palette).data(), 768))
            << "step " << step;
        // Sound is taken on the first pass only: the ring frame repeats part of the lead and would
        // lengthen the collected track.
        if (withSound && step < c.frames) {
            for (size_t t = 0; t < c.tracks.size(); ++t) {
                // The pointer is null when the record has no chunk for this track.
                if (q->AudioChunk[t]) rings[t].Take(q->AudioChunk[t], q->AudioRate[t], treeArea);
            }
        }
        // The buffer is not cleared between steps, so whatever a record leaves alone must still be
        // right from the step before. Decoding comes before QuorbAdvance, which moves the handle
        // to the next record.
        DecodeHandleVideo(q);
        EXPECT_TRUE(DestinationMatches(buffer, input.frames[shown].pixels, c.width, c.height, c.scaling))
            << "step " << step;
        QuorbAdvance(q);
    }
    uint32_t frameTime = FrameTimeOf(input.settings.frameRate);
    for (size_t t = 0; withSound && t < c.tracks.size(); ++t) {
        AudioSchedule schedule =
            ScheduleTrack(c.tracks[t], frameTime, c.frames, c.ring, DefaultLeadFrames(frameTime));
        std::vector<uint8_t> expected(input.tracks[t].pcm.begin(),
                                      input.tracks[t].pcm.begin() +
                                          std::min<size_t>(schedule.totalBytes, input.tracks[t].pcm.size()));
        // The schedule may ask for more than the source holds. The copy stops at the end of the
        // PCM and silence fills the rest.
        expected.resize(schedule.totalBytes, SilenceByte(c.tracks[t]));
        EXPECT_EQ(rings[t].collected, expected) << "track " << t;
    }
    QuorbClose(q);
    std::filesystem::remove(path);
}

class DecoderRoundTrip : public ::testing::TestWithParam<PlayCase> {};

// Both bit readers: the 64-bit one of the vector loops and the 32-bit one.
TEST_P(DecoderRoundTrip, EveryFrameComesBackWithItsPalette) {
    // A failed ASSERT in PlayThrough returns from that function only, so the other loop kind still
    // runs and the setting below is still restored.
    for (int32_t vectorLoops : {1, 0}) {
        SCOPED_TRACE(vectorLoops ? "vector loops" : "plain loops");
        QuorbUseMMX(vectorLoops);
        PlayThrough(GetParam(), false);
    }
    // The choice is not tied to a handle and would carry over into later tests.
    QuorbUseMMX(1);
}

// The pictures are checked again here, since the flag only adds the sound work.
TEST_P(DecoderRoundTrip, EveryTrackComesBack) { PlayThrough(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Synthetic, DecoderRoundTrip, ::testing::ValuesIn(PlayCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Small frames of randomly mixed blocks over few colours, so that values
// repeat and hit every position of the recent values; widths and heights
// that are not multiples of 4 leave random pixels in the uncovered area.
std::vector<EncoderFrame> MixedBlockFrames(uint32_t seed, uint32_t width, uint32_t height, uint32_t frames) {
    // Everything random follows from the seed, so a reported seed gives the same frames again.
    // Adding or reordering calls to next changes all that follow.
    uint32_t state = seed * 747796405u + 2891336453u;
    auto next = [&](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    std::vector<EncoderFrame> out(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        out[f].pixels.resize(size_t(width) * height);
        for (uint8_t& p : out[f].pixels) p = uint8_t(next(256));
        // The palette shifts by seed % 3 per frame, so seeds divisible by 3 keep one palette
        // throughout.
        for (int i = 0; i < 768; ++i) out[f].palette[i] = uint8_t((i * 5 + f * (seed % 3)) & 255);
        for (uint32_t by = 0; by < height / 4; ++by) {
            for (uint32_t bx = 0; bx < width / 4; ++bx) {
                uint32_t kind = next(4);
                // a is 0 to 4 and b is 5 to 7, so the two colours of a block always differ.
                uint8_t a = uint8_t(next(5)), b = uint8_t(5 + next(3));
                for (uint32_t i = 0; i < 16; ++i) {
                    size_t at = size_t(4 * by + i / 4) * width + 4 * bx + i % 4;
                    // Kind 0 repeats the previous frame's block. Frame 0 has none before it and
                    // falls through to the last choice, random values 0 to 6, as does kind 3.
                    uint8_t v = kind == 0 && f > 0 ? out[f - 1].pixels[at]
                                : kind == 1        ? a
                                : kind == 2        ? (next(2) ? a : b)
                                                   : uint8_t(next(7));
                    out[f].pixels[at] = v;
                }
            }
        }
    }
    return out;
}

TEST(DecoderRoundTrip, RandomBlockMixes) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Gives widths 4 to 70, heights 4 to 32 and 1 to 6 frames, never below the encoder's
        // minimum of 4. Seed 1 gives 41 by 28 with 2 frames.
        uint32_t width = 4 + seed * 37 % 67, height = 4 + seed * 53 % 29, frames = 1 + seed % 6;
        EncoderInput input;
        input.settings.width = width;
        input.settings.height = height;
        input.settings.ringFrame = seed % 2 == 0;
        input.frames = MixedBlockFrames(seed, width, height, frames);
        EncodedFile encoded;
        std::string error;
        ASSERT_TRUE(EncodeFile(input, &encoded, &error)) << error;
        std::string path = WriteTemporary(encoded.bytes, "mixed");
        Quorb* q = QuorbOpen(path.c_str(), 0, 0xFFFFFFFFu);
        ASSERT_NE(q, nullptr);
        std::vector<uint8_t> buffer(size_t(width) * height, 0xEE);
        QuorbSetDestination(q, 0, 0, int32_t(width), int32_t(height), buffer.data(), 0);
        // One step more than there are frames: the last must show picture 0 again, whether through
        // a ring frame or by returning to record 0.
        for (uint32_t step = 0; step <= frames; ++step) {
            uint32_t shown = step < frames ? step : 0;
            DecodeHandleVideo(q);
            EXPECT_TRUE(DestinationMatches(buffer, input.frames[shown].pixels, width, height, HeightScaling::None))
                << "step " << step;
            QuorbAdvance(q);
        }
        QuorbClose(q);
        std::filesystem::remove(path);
    }
}

}  // namespace
