// Whole files read as playback goes: seeks, preloaded handles and files cut short.
#include <cstring>

#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::ContainerTest;
using testsupport::FileReads;

// Sizes run from 1000 to 1312 bytes and add up to 46240, too much for the automatic preload. Each
// record is filled from its own frame number.
QuorbFile FortyFrames() {
    QuorbFile file;
    for (uint32_t i = 0; i < 40; ++i) file.Frames.push_back(VideoFrame(1000 + 8 * i, static_cast<uint8_t>(i)));
    return file;
}

// The result counts from DataStart, so callers add that for a file position; a frame number of 40
// gives the size of all records together.
uint32_t Offset(const QuorbFile& file, uint32_t frame) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < frame; ++i) offset += static_cast<uint32_t>(file.Frames[i].Record.size());
    return offset;
}

TEST_F(ContainerTest, SeekInsideTheRingReadsNothing) {
    QuorbFile file = FortyFrames();
    Quorb* handle = Open(file, QUORB_OPEN_FILL_RING, 16384);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->OpenFlags & QUORB_OPEN_PRELOAD, 0u);
    FileReads().clear();
    uint32_t fill = handle->RingFill;
    // Frame 0 has already left the ring, so reading stands at offset 1000. Reaching the end of
    // frame 3 at 4048 uses up 1008 + 1016 + 1024 = 3048 bytes, which is the drop in RingFill
    // checked below.
    handle->FrameNumber = 3;  // frames 1 and 2 are skipped over inside the ring
    SeekFrame(handle);
    EXPECT_TRUE(FileReads().empty());
    EXPECT_EQ(handle->RecordSize, file.Frames[3].Record.size());
    EXPECT_EQ(Bytes(handle->Record, handle->Record + handle->RecordSize), file.Frames[3].Record);
    EXPECT_EQ(handle->ReadPosition, handle->DataStart + Offset(file, 4));
    EXPECT_EQ(handle->RingFill, fill - (Offset(file, 4) - Offset(file, 1)));
}

TEST_F(ContainerTest, SeekOutsideTheRingRealignsOnABlock) {
    QuorbFile file = FortyFrames();
    Quorb* handle = Open(file, 0, 8192);
    ASSERT_NE(handle, nullptr);
    // Frame 30 starts 33480 bytes into the data, far beyond what an 8192-byte ring can hold. The
    // seek must go to the file and first read up to the next multiple of 4096: a target 1000 bytes
    // into a block would need 3096.
    handle->FrameNumber = 30;
    FileReads().clear();
    uint32_t bytesBefore = handle->BytesRead;
    SeekFrame(handle);
    uint32_t target = handle->DataStart + Offset(file, 30);
    ASSERT_GE(FileReads().size(), 1u);
    EXPECT_EQ(FileReads()[0].Position, target);
    EXPECT_EQ(FileReads()[0].Count, 4096 - target % 4096) << "the alignment read";
    for (size_t i = 1; i < FileReads().size(); ++i) EXPECT_EQ(FileReads()[i].Position % 4096, 0u);
    EXPECT_EQ(Bytes(handle->Record, handle->Record + handle->RecordSize), file.Frames[30].Record);
    EXPECT_GT(handle->BytesRead, bytesBefore + 4096 - target % 4096 - 1) << "the alignment read is counted";

    // The palette gets non-zero bytes first, so that the clearing on rewind can be seen.
    std::memset(handle->Palette, 7, sizeof handle->Palette);
    handle->FrameNumber = 0;  // a rewind clears the palette
    SeekFrame(handle);
    EXPECT_EQ(handle->Palette[100], 0);
    EXPECT_EQ(Bytes(handle->Record, handle->Record + handle->RecordSize), file.Frames[0].Record);
}

TEST_F(ContainerTest, PreloadedHandlesNeverRead) {
    QuorbFile file = FortyFrames();
    Quorb* handle = Open(file, QUORB_OPEN_PRELOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->RingBase, nullptr);
    EXPECT_EQ(handle->File, kInvalidFile);
    EXPECT_EQ(handle->RecordBufferSize, Offset(file, 40));
    FileReads().clear();
    EXPECT_EQ(BackgroundRead(handle), 0u);
    handle->FrameNumber = 17;
    SeekFrame(handle);
    // A preloaded record is not copied: Record points into the one large buffer, here at 17 * 1000
    // + 8 * 136 = 18088.
    EXPECT_EQ(handle->Record, handle->RecordBuffer + Offset(file, 17));
    EXPECT_EQ(handle->RecordSize, file.Frames[17].Record.size());
    ParseFrameRecord(handle);
    EXPECT_EQ(handle->VideoChunk[0], 17);
    EXPECT_TRUE(FileReads().empty());
}

TEST_F(ContainerTest, FileCutShortInsideARecord) {
    QuorbFile file = FortyFrames();
    Bytes bytes = file.Build();
    // The cut falls 300 bytes into the 1200-byte record of frame 25, so frames 0 to 24 are whole.
    uint32_t cut = file.HeaderAndTables() + Offset(file, 25) + 300;
    bytes.resize(cut);
    struct Case {
        uint32_t extraBuffer;
        uint32_t preload;
    } cases[] = {{8192, 0}, {0xFFFFFFFFu, QUORB_OPEN_PRELOAD}};
    std::string path = Write(bytes);
    for (const Case& c : cases) {
        Quorb* handle = OpenPath(path, c.preload, c.extraBuffer);
        ASSERT_NE(handle, nullptr);
        for (uint32_t frame = 0; frame < 25; ++frame) {
            // Even a preloaded handle must report no error before the broken record is reached;
            // the last round reads frame 25 and sets it.
            ASSERT_EQ(handle->ReadError, 0u) << frame;
            handle->Record += handle->FrameSizes[frame];
            ++handle->FrameNumber;
            ReadFrameRecord(handle);
            ParseFrameRecord(handle);
        }
        EXPECT_EQ(handle->ReadError, 1u) << c.extraBuffer;
        EXPECT_EQ(handle->FrameNumber, 25u);
        ASSERT_LE(handle->RecordSize, file.Frames[25].Record.size());
        ASSERT_LE(handle->Record + handle->RecordSize, handle->RecordBuffer + handle->RecordBufferSize);
        // What the file held is there; what it lacked reads as zeros.
        EXPECT_EQ(std::memcmp(handle->Record, file.Frames[25].Record.data(), 300), 0);
        for (uint32_t i = 300; i < handle->RecordSize; ++i) ASSERT_EQ(handle->Record[i], 0) << i;
    }
}

}  // namespace
