// Cutting records into chunks, the palette commands and the wrap at the end.
#include <cstring>
#include <memory>

#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::Advance;
using testsupport::ContainerTest;
using testsupport::FileReads;

// Chunks are joined without separators, so type has to agree with their order: bit 0 announces a
// palette and bit k + 1 the chunk of track k. 0x82 therefore means tracks 0 and 6, with video
// taking whatever is left.
Frame MakeFrame(uint8_t type, std::initializer_list<Bytes> chunks) {
    Frame frame{type, {}};
    for (const Bytes& chunk : chunks) frame.Record.insert(frame.Record.end(), chunk.begin(), chunk.end());
    return frame;
}


// Returns a copy of the three bytes, so the result stays valid when the handle moves on to another
// frame.
Bytes Entry(const Quorb* handle, uint32_t i) { return Bytes(handle->Palette + 3 * i, handle->Palette + 3 * i + 3); }

TEST_F(ContainerTest, VideoOnlyRecord) {
    QuorbFile file;
    file.Frames = {VideoFrame(48), VideoFrame(52)};
    Quorb* handle = Open(file);
    ASSERT_NE(handle, nullptr);
    // The marker bytes and the raised flag are set up so that parsing a record without a palette
    // has something to disturb: the flag has to drop to 0 while the palette keeps its 0x5A.
    std::memset(handle->Palette, 0x5A, sizeof handle->Palette);
    handle->NewPalette = 1;
    ParseFrameRecord(handle);
    for (uint8_t* chunk : handle->AudioChunk) EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(handle->VideoChunk, handle->Record);
    EXPECT_EQ(handle->RecordStart, handle->Record);
    EXPECT_EQ(handle->VideoOffset, 0u);
    EXPECT_EQ(handle->NewPalette, 0u);
    EXPECT_EQ(handle->Palette[767], 0x5A) << "the palette is left alone";
}

TEST_F(ContainerTest, PaletteAudioAndVideoChunks) {
    // 320 x 240 at 15 frames per second with 8-bit stereo 11025 Hz compressed sound.
    QuorbFile file;
    file.Width = 320;
    file.Height = 240;
    // The flag bits and the sample rate share one word, as they do in the header.
    file.AudioRate[0] = QUORB_RATE_COMPRESSED | QUORB_RATE_PRESENT | QUORB_RATE_STEREO | 11025;
    file.AudioSize[0] = 23520;
    // 280 bytes is 70 words, hence the length byte 70. The two 0xFF commands keep 128 entries
    // each, which covers all 256, and the remaining zeros are filler.
    Bytes palette(280, 0);
    palette[0] = 70;
    palette[1] = 0xFF;
    palette[2] = 0xFF;
    file.Frames = {MakeFrame(0x03, {palette, CompressedAudioChunk(23520, Pattern(17620, 9)), Pattern(5224, 3)})};
    // 280 for the palette, 17620 + 8 for the sound and 5224 for the video.
    ASSERT_EQ(file.Frames[0].Record.size(), 23132u);
    // Track 6 absent, yet its chunk is there and skipped by its length.
    file.Frames.push_back(MakeFrame(0x82, {CompressedAudioChunk(100, Pattern(40, 1)), AudioChunk(Pattern(36, 2)),
                                          Pattern(20, 4)}));
    Quorb* handle = Open(file);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->RecordStart, handle->Record);
    EXPECT_EQ(handle->AudioChunk[0], handle->Record + 280);
    uint32_t decoded;
    // Skips the length word to reach the decoded size; memcpy avoids reading a word through a byte
    // pointer.
    std::memcpy(&decoded, handle->AudioChunk[0] + 4, 4);
    EXPECT_EQ(decoded, 23520u);
    EXPECT_EQ(handle->VideoOffset, 280u + 17628u);
    EXPECT_EQ(handle->RecordSize - handle->VideoOffset, 5224u);
    for (int k = 1; k < 7; ++k) EXPECT_EQ(handle->AudioChunk[k], nullptr);
    EXPECT_EQ(handle->NewPalette, 1u) << "PaletteFrame is -1 after open";
    EXPECT_EQ(handle->PaletteChanged, 1u);

    Advance(handle);
    EXPECT_EQ(handle->AudioChunk[0], handle->Record);
    // The first chunk is 40 payload bytes plus two words, 48 in all, so track 6 starts there. Its
    // own 36 + 4 bytes then put the video at 88.
    EXPECT_EQ(handle->AudioChunk[6], handle->Record + 48);
    EXPECT_EQ(handle->VideoOffset, 48u + 40u);
    EXPECT_EQ(handle->NewPalette, 0u);
    EXPECT_EQ(handle->PaletteChanged, 1u) << "never cleared";
    EXPECT_EQ(handle->DamagedRecords, 0u) << "whole records are not damaged";
}

// The commands come without the length byte, which the test adds itself. Just the listed entries
// are compared, so a case names those at the edges of its runs.
struct PaletteCase {
    const char* name;
    Bytes commands;
    std::vector<std::pair<uint32_t, Bytes>> entries;  // entry, expected colour
};

// The previous palette: entry i is (i, 255 - i, i ^ 0x55).
Bytes PreviousEntry(uint32_t i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x55)};
}

// Runs the decoder on bare chunks without a file. A command of 0x80 or more keeps its low 7 bits +
// 1 entries; 0x40 to 0x7F copies its low 6 bits + 1 entries from the index in the next byte; a
// lower value starts a colour of three 6-bit levels. Levels widen to 8 bits by repeating their top
// bits: 32 gives 128 + 2 = 130. Copies read the palette as it was before the chunk, so 0x43, 0x10
// at entry 17 gives it old entry 16, although entry 16 has just turned white.
TEST(PaletteChunk, Commands) {
    const PaletteCase cases[] = {
        {"two keeps of 128", {0xFF, 0xFF}, {{0, PreviousEntry(0)}, {200, PreviousEntry(200)}, {255, PreviousEntry(255)}}},
        {"keep, then new colours", {0x80, 0x20, 0, 0, 0x00, 32, 0},
         {{0, PreviousEntry(0)}, {1, {130, 0, 0}}, {2, {0, 130, 0}}, {3, PreviousEntry(3)}}},
        {"copy reads the previous palette",
         {0x8F, 0x3F, 63, 63, 0x43, 0x10},
         {{16, {255, 255, 255}}, {17, PreviousEntry(16)}, {20, PreviousEntry(19)}, {21, PreviousEntry(21)}}},
        {"copy from above", {0x41, 200}, {{0, PreviousEntry(200)}, {1, PreviousEntry(201)}, {2, PreviousEntry(2)}}},
        {"runs stop at entry 255", {0xFF, 0xFF, 0xFF, 0x01, 2, 3}, {{255, PreviousEntry(255)}}},
        {"copy past entry 255 keeps the colour", {0x7F, 250},
         {{5, PreviousEntry(255)}, {6, PreviousEntry(6)}, {63, PreviousEntry(63)}}},
        {"levels use their low 6 bits", {0xFF & 0x3F, 0xFF, 0xC1}, {{0, {255, 255, 4}}}},
        {"a chunk ending inside a command", {0x80, 0x01, 2}, {{1, PreviousEntry(1)}}},
        {"a copy without its source", {0x80, 0x45}, {{1, PreviousEntry(1)}}},
    };
    for (const PaletteCase& c : cases) {
        auto handle = std::make_unique<Quorb>();
        std::memset(handle.get(), 0, sizeof(Quorb));
        // Neighbouring entries differ, so a copy that is off by one shows up as a wrong colour.
        for (uint32_t i = 0; i < 256; ++i) std::memcpy(handle->Palette + 3 * i, PreviousEntry(i).data(), 3);
        // A marker that is read back after decoding to catch writes that run over the palette's
        // end.
        handle->FrameNumber = 0xA5A5A5A5u;
        Bytes chunk = c.commands;
        chunk.insert(chunk.begin(), 0);
        // The length is rounded up but no padding is added, so the decoder also has to respect the
        // end pointer. For 0x80, 0x45 the chunk has 3 bytes while its length byte claims 4, and
        // the copy must find its source missing.
        chunk[0] = static_cast<uint8_t>((chunk.size() + 3) / 4);
        DecodePaletteChunk(handle.get(), chunk.data(), chunk.data() + chunk.size());
        for (const auto& [entry, colour] : c.entries) EXPECT_EQ(Entry(handle.get(), entry), colour) << c.name << " entry " << entry;
        EXPECT_EQ(handle->FrameNumber, 0xA5A5A5A5u) << c.name << ": nothing written past the palette";
        // Decoding alone does not raise the flag, which starts at zero here.
        EXPECT_EQ(handle->NewPalette, 0u) << c.name;
    }
}

// 31 frames; frame 0 sets entry 0 to red, frame 10 sets entries 0 and 1.
QuorbFile PaletteFile(bool ringFrame) {
    QuorbFile file;
    // Each frame's first video byte equals its number, which lets the tests tell from the data
    // which record was loaded.
    for (uint32_t i = 0; i < 31; ++i) file.Frames.push_back(VideoFrame(700, static_cast<uint8_t>(i)));
    file.Frames[0] = MakeFrame(1, {PaletteChunk({0x3F, 0, 0}), Pattern(700, 0)});
    // Entry 0 turns green and entry 1 blue. Entry 1 is set nowhere else in the file, so it shows
    // later whether the palette was restarted or carried on.
    file.Frames[10] = MakeFrame(1, {PaletteChunk({0x00, 63, 0, 0x00, 0, 63}), Pattern(700, 10)});
    if (ringFrame) {
        file.Flags = QUORB_FLAG_RING_FRAME;
        // White in entry 0 with entry 1 untouched. The palette chunk takes 4 bytes, so the record
        // is 604 bytes long.
        file.Frames.push_back(MakeFrame(1, {PaletteChunk({0x3F, 63, 63}), Pattern(600, 99)}));
    }
    return file;
}

// Runs every wrap test once per buffer size, so that preloaded and streamed files are held to the
// same results.
class WrapTest : public ContainerTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    Quorb* OpenWrapFile(const QuorbFile& file) { return Open(file, 0, GetParam()); }
};

TEST_P(WrapTest, WithoutRingFrameBackToFrameZeroFromBlack) {
    Quorb* handle = OpenWrapFile(PaletteFile(false));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->NewPalette, 1u);
    // The second pass begins with the state left by the first wrap, so it also proves that
    // wrapping can be repeated.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t frame = 0; frame < 31; ++frame) {
            ASSERT_EQ(handle->FrameNumber, frame);
            ASSERT_EQ(handle->VideoChunk[0], static_cast<uint8_t>(frame)) << "pass " << pass;
            // Without this PaletteFrame would stay at its opening value. After a pass it holds 10,
            // which differs from frame 0, so the wrap has to announce a new palette.
            if (handle->NewPalette) handle->PaletteFrame = static_cast<int32_t>(frame);  // the decoder applied it
            Advance(handle);
        }
        EXPECT_EQ(handle->FrameNumber, 0u);
        EXPECT_EQ(Entry(handle, 0), Bytes({255, 0, 0}));
        EXPECT_EQ(Entry(handle, 1), Bytes({0, 0, 0})) << "decoded from an all-black palette";
        EXPECT_EQ(handle->NewPalette, 1u) << "frame 10's palette was the last applied";
    }
    EXPECT_EQ(handle->ReadError, 0u);
}

TEST_P(WrapTest, WrapToTheFrameWhosePaletteIsShown) {
    QuorbFile file = PaletteFile(false);
    // Takes away the second palette, leaving frame 0's as the only one in the file.
    file.Frames[10] = VideoFrame(700, 10);
    Quorb* handle = OpenWrapFile(file);
    ASSERT_NE(handle, nullptr);
    // Marks frame 0's palette as the one in use, so coming back to frame 0 brings nothing new and
    // the flag stays down.
    handle->PaletteFrame = 0;
    for (uint32_t frame = 0; frame < 31; ++frame) Advance(handle);
    EXPECT_EQ(handle->FrameNumber, 0u);
    EXPECT_EQ(handle->NewPalette, 0u);
    EXPECT_EQ(Entry(handle, 0), Bytes({255, 0, 0}));
}

TEST_P(WrapTest, ThroughTheRingFrameToFrameOne) {
    Quorb* handle = OpenWrapFile(PaletteFile(true));
    ASSERT_NE(handle, nullptr);
    // Frames 0 to 30 are followed by table entry 31, the ring frame, instead of a jump back to 0.
    for (uint32_t frame = 0; frame < 31; ++frame) Advance(handle);
    EXPECT_EQ(handle->FrameNumber, 31u);
    EXPECT_EQ(handle->VideoChunk[0], 99) << "the ring frame";
    EXPECT_EQ(handle->RecordSize, 604u);
    EXPECT_EQ(Entry(handle, 0), Bytes({255, 255, 255}));
    EXPECT_EQ(Entry(handle, 1), Bytes({0, 0, 255})) << "no rewind: the palette went on from frame 10's";
    for (size_t i = 1; i < FileReads().size(); ++i)
        EXPECT_GT(FileReads()[i].Position, FileReads()[i - 1].Position) << "read on without a seek";

    // The ring frame takes the place of frame 0 in the next round, so playback resumes at 1. That
    // frame has no palette chunk, and the white entry has to survive.
    Advance(handle);
    EXPECT_EQ(handle->FrameNumber, 1u);
    EXPECT_EQ(handle->VideoChunk[0], 1);
    EXPECT_EQ(handle->RecordSize, 700u);
    EXPECT_EQ(Entry(handle, 0), Bytes({255, 255, 255})) << "frame 1 is not a rewind";
    // Thirty steps from frame 1 reach the ring frame again, which checks a second round.
    for (uint32_t frame = 1; frame < 31; ++frame) Advance(handle);
    EXPECT_EQ(handle->FrameNumber, 31u);
    EXPECT_EQ(handle->VideoChunk[0], 99);
    EXPECT_EQ(handle->ReadError, 0u);
}

// Preloaded (automatic size on a small file) and streaming through an 8192-byte ring.
INSTANTIATE_TEST_SUITE_P(Buffering, WrapTest, ::testing::Values(0xFFFFFFFFu, 8192u));

}  // namespace
