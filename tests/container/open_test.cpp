// Opening a file: header, tables, frame 0, and stepping through the frames.
#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::Advance;
using testsupport::ContainerTest;


// The three sizes add up to 124 bytes, so the open should report 60 as the largest record and 124
// / 3 = 41, rounded down, as the average.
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

    // Seven steps over three frames give 0, 1, 2, 0, 1, 2, 0, so the wrap to frame 0 is crossed
    // twice. Advance must stay last in the body, since it moves Record and FrameNumber on to what
    // the next round compares.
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
    // Sizes run from 900 to 1680 bytes and add up to 51600, over six times the 8192-byte ring.
    for (uint32_t i = 0; i < 40; ++i) file.Frames.push_back(VideoFrame(900 + 20 * i, static_cast<uint8_t>(i)));
    Quorb* handle = Open(file, 0, 8192);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_PRELOAD, 0u);
    EXPECT_EQ(handle->RingSize, 8192u);
    EXPECT_EQ(handle->RecordBufferSize, handle->LargestFrame);
    // A hundred steps make two and a half rounds, with wraps after steps 39 and 79.
    for (uint32_t step = 0; step < 100; ++step) {
        uint32_t frame = step % 40;
        ASSERT_EQ(handle->FrameNumber, frame);
        ASSERT_EQ(handle->RecordSize, file.Frames[frame].Record.size());
        ASSERT_EQ(Bytes(handle->Record, handle->Record + handle->RecordSize), file.Frames[frame].Record) << step;
        // Filling ahead at one step in three mixes background reads with the foreground reads of
        // the other steps.
        if (step % 3 == 0) BackgroundRead(handle);
        Advance(handle);
    }
    EXPECT_EQ(handle->ReadError, 0u);
}

TEST_F(ContainerTest, FiguresAndBufferingOfWholeFiles) {
    struct Case {
        const char* name;
        int32_t frameRate;
        std::vector<uint32_t> sizes;
        uint32_t extraBuffer;
        uint32_t peakRate, peakFrame;
        bool preload;
        uint32_t ringSize;
    };
    std::vector<uint32_t> thirtyOne(31, 400);
    thirtyOne[1] = 2000;  // the window starting at the second frame is the busiest
    // At -6666 a window is 15 frames. A total of 15360 has four fifths of exactly 12288 and still
    // preloads, while 15364 gives 12291 and streams. Twenty frames of 4000 give 15 * 4000 = 60000
    // from the second frame on, the first window being no candidate. Rate 100 makes a window of
    // 10, and 11 frames then leave just the first and last window, so the peak stays 0 with frame
    // 1.
    const Case cases[] = {
        {"31 frames at 15 per second", -6666, thirtyOne, 0xFFFFFFFFu, 14 * 400 + 2000, 2, true, 0},
        {"T = 15360 preloads", -6666, std::vector<uint32_t>(15, 1024), 0xFFFFFFFFu, 15360, 1, true, 0},
        {"T = 15364 streams", -6666, {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                      1024, 1028},
         0xFFFFFFFFu, 15364, 1, false, 12288},
        {"unpaced", 0, std::vector<uint32_t>(20, 4000), 0xFFFFFFFFu, 80000, 1, false, 12288},
        {"given 8193 bytes", -6666, std::vector<uint32_t>(20, 4000), 8193, 60000, 2, false, 12288},
        {"N = W + 1", 100, std::vector<uint32_t>(11, 4000), 8192, 0, 1, false, 8192},
    };
    for (const Case& c : cases) {
        QuorbFile file;
        file.FrameRate = c.frameRate;
        for (uint32_t size : c.sizes) file.Frames.push_back(VideoFrame(size));
        Quorb* handle = Open(file, 0, c.extraBuffer);
        ASSERT_NE(handle, nullptr) << c.name;
        EXPECT_EQ(handle->PeakRate, c.peakRate) << c.name;
        EXPECT_EQ(handle->PeakFrame, c.peakFrame) << c.name;
        EXPECT_EQ((handle->OpenFlags & QUORB_OPEN_PRELOAD) != 0, c.preload) << c.name;
        EXPECT_EQ(handle->RingSize, c.ringSize) << c.name;
        // A ring exists just when the file streams; a preloaded handle keeps RingBase null.
        EXPECT_EQ(handle->RingBase == nullptr, c.preload) << c.name;
    }
}

}  // namespace
