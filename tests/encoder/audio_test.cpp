#include <gtest/gtest.h>

#include "encoder/reference_reader.h"
#include "tools/encoder/audio_coder.h"
#include "tools/encoder/audio_schedule.h"

using namespace quorbenc;

namespace {

TEST(AudioChunk, HandBuiltCompressedMonoChunk) {
    // Deltas 1, 1, 1: one tree of a single leaf 1, so no delta costs a bit.
    // Bits: present 1, stereo 0, 16-bit 0, flag 1, leaf 0, 0x01, end 0,
    // then the first sample 0x80: 22 bits, padded to a word.
    const uint8_t pcm[] = {0x80, 0x81, 0x82, 0x83};
    std::vector<uint8_t> chunk = WriteAudioChunk(TrackFormat{8000, 8, 1, true}, pcm, 4);
    EXPECT_EQ(chunk, (std::vector<uint8_t>{12, 0, 0, 0, 4, 0, 0, 0, 0x29, 0x00, 0x20, 0x00}));
}

TEST(AudioChunk, FirstSampleFrameFromTheHighestAddressDown) {
    // Left 0x1234, right 0x5678; one sample frame, so four single-leaf trees.
    const uint8_t pcm[] = {0x34, 0x12, 0x78, 0x56};
    std::vector<uint8_t> chunk = WriteAudioChunk(TrackFormat{8000, 16, 2, true}, pcm, 4);
    reference::BitReader reader{chunk.data() + 8, chunk.size() - 8};
    EXPECT_EQ(reader.Bits(3), 7u);  // present, stereo, 16-bit
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(reader.Bit(), 1u);
        reference::ByteTree tree;
        ASSERT_TRUE(reference::ReadByteTree(reader, &tree));
    }
    EXPECT_EQ(reader.Bits(8), 0x56u);  // right high
    EXPECT_EQ(reader.Bits(8), 0x78u);  // right low
    EXPECT_EQ(reader.Bits(8), 0x12u);  // left high
    EXPECT_EQ(reader.Bits(8), 0x34u);  // left low
}

TEST(AudioChunk, PlainChunkIsLengthAndPcm) {
    const uint8_t pcm[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> chunk = WriteAudioChunk(TrackFormat{8000, 8, 2, false}, pcm, 8);
    EXPECT_EQ(chunk, (std::vector<uint8_t>{12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(AudioChunk, DeltasWrapAround) {
    // 250 then 4 (250 + 10 modulo 256); 16-bit 0xFFF0 then 0x0010.
    const uint8_t eight[] = {250, 4, 250, 4};
    const uint8_t sixteen[] = {0xF0, 0xFF, 0x10, 0x00};
    for (auto [format, pcm] : {std::pair{TrackFormat{8000, 8, 1, true}, eight},
                               std::pair{TrackFormat{8000, 16, 1, true}, sixteen}}) {
        std::vector<uint8_t> chunk = WriteAudioChunk(format, pcm, 4);
        std::vector<uint8_t> decoded;
        std::string error;
        ASSERT_TRUE(reference::DecodeAudio(chunk.data(), chunk.size(), RateWord(format), &decoded, &error)) << error;
        EXPECT_EQ(decoded, std::vector<uint8_t>(pcm, pcm + 4));
    }
}

TEST(AudioSchedule, LeadThenOneFrameShareKeepingPaceWithTheClock) {
    // 11025 Hz 8-bit stereo at FrameTime 6666: FrameBytesX1024 = 1505129,
    // 1469.85 bytes a frame; the lead is 16 frames' worth.
    TrackFormat format{11025, 8, 2, true};
    EXPECT_EQ(FrameBytesX1024(format, 6666), 1505129u);
    EXPECT_EQ(DefaultLeadFrames(6666), 16u);
    AudioSchedule schedule = ScheduleTrack(format, 6666, 200, true, 16);
    ASSERT_EQ(schedule.slices.size(), 201u);
    EXPECT_EQ(schedule.slices[0].bytes, 23516u);
    EXPECT_EQ(schedule.slices[1].bytes, 1468u);
    EXPECT_EQ(schedule.slices[2].bytes, 1472u);
    uint32_t delivered = 0;
    for (uint32_t f = 0; f < 200; ++f) {
        EXPECT_EQ(schedule.slices[f].start, delivered);
        EXPECT_EQ(schedule.slices[f].bytes % 4, 0u);
        delivered += schedule.slices[f].bytes;
        EXPECT_EQ(delivered, uint32_t((uint64_t(f + 16) * 1505129 / 1024) & ~3ull)) << f;
    }
    EXPECT_EQ(schedule.totalBytes, delivered);
    // The ring frame repeats the last share of the lead and ends where frame 1's sound starts.
    EXPECT_EQ(schedule.slices[200].start + schedule.slices[200].bytes, schedule.slices[1].start);
    EXPECT_EQ(schedule.slices[200].bytes, 23516u - ((15 * 1505129u / 1024) & ~3u));
}

}  // namespace
