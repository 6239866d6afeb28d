// Opening a file: header, tables, frame 0, and stepping through the frames.
#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::ContainerTest;

// What QuorbAdvance does around the container: move on, read, parse.
void Advance(Quorb* handle) {
    if (handle->ReadError) {
        ++handle->FrameNumber;
        return;
    }
    handle->Record += handle->FrameSizes[handle->FrameNumber];
    ++handle->FrameNumber;
    if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
    ParseFrameRecord(handle);
}

QuorbFile ThreeFrames() {
    QuorbFile file;
    file.Frames = {VideoFrame(40, 1), VideoFrame(60, 2), VideoFrame(24, 3)};
    return file;
}

TEST_F(ContainerTest, OpensAndStepsThroughTheFrames) {
    QuorbFile file = ThreeFrames();
    Quorb* handle = Open(file);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Magic, QUORB_MAGIC);
    EXPECT_EQ(handle->Width, 32u);
    EXPECT_EQ(handle->Frames, 3u);
    EXPECT_EQ(handle->FrameTime, 6666u);
    EXPECT_EQ(handle->DataStart, file.HeaderAndTables());
    EXPECT_EQ(handle->LargestFrame, 60u);
    EXPECT_EQ(handle->AverageFrame, 41u);
    EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_PRELOAD, QUORB_OPEN_PRELOAD) << "a tiny file is preloaded";
    EXPECT_EQ(handle->File, kInvalidFile);
    EXPECT_EQ(handle->PaletteFrame, -1);
    EXPECT_EQ(handle->MasterTrack, -1);
    EXPECT_EQ(handle->NextDue, 0xFFFFFFFFu);

    for (uint32_t step = 0; step < 7; ++step) {
        uint32_t frame = step % 3;
        ASSERT_EQ(handle->FrameNumber, frame);
        ASSERT_EQ(handle->RecordSize, file.Frames[frame].Record.size());
        EXPECT_EQ(handle->VideoChunk, handle->Record);
        EXPECT_EQ(Bytes(handle->Record, handle->Record + handle->RecordSize), file.Frames[frame].Record);
        Advance(handle);
    }
    EXPECT_EQ(handle->ReadError, 0u);
    EXPECT_TRUE(Logged("QuorbOpen returned: " + std::to_string(reinterpret_cast<uintptr_t>(handle)) + "\r\n"));
}

TEST_F(ContainerTest, StreamsThroughTheRingAndWrapsToFrameZero) {
    QuorbFile file;
    for (uint32_t i = 0; i < 40; ++i) file.Frames.push_back(VideoFrame(900 + 20 * i, static_cast<uint8_t>(i)));
    Quorb* handle = Open(file, 0, 8192);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_PRELOAD, 0u);
    EXPECT_EQ(handle->RingSize, 8192u);
    EXPECT_EQ(handle->RecordBufferSize, handle->LargestFrame);
    for (uint32_t step = 0; step < 100; ++step) {
        uint32_t frame = step % 40;
        ASSERT_EQ(handle->FrameNumber, frame);
        ASSERT_EQ(handle->RecordSize, file.Frames[frame].Record.size());
        ASSERT_EQ(Bytes(handle->Record, handle->Record + handle->RecordSize), file.Frames[frame].Record) << step;
        if (step % 3 == 0) BackgroundRead(handle);
        Advance(handle);
    }
    EXPECT_EQ(handle->ReadError, 0u);
}

}  // namespace
