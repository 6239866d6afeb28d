// Frame timings, the two slowest frames and the summary record.
#include "sound/playback_statistics.h"
#include "sound_test_support.h"

#include <string>

#include "player/summary_report.h"

namespace {

class StatisticsTest : public SoundTest {};

struct FrameTiming {
    uint32_t Frame;
    uint32_t Duration;
    // Expected afterwards.
    uint32_t Slowest, SlowestFrame, Second, SecondFrame;
};

// Measures one frame from its start to the close of its timings.
void MeasureFrame(Quorb* handle, uint32_t frame, uint32_t duration) {
    handle->FrameNumber = frame;
    handle->FrameStartTime = TestClock::Now;
    TestClock::Advance(duration);
    QuorbCloseTimings(handle);
}

TEST_F(StatisticsTest, TheTwoSlowestAreAlwaysTwoDifferentFrames) {
    Quorb* handle = MakeHandle(6666);
    const FrameTiming steps[] = {
        {0, 10, 10, 0, 0, 0},
        {1, 30, 30, 1, 10, 0},
        {2, 20, 30, 1, 20, 2},
        {1, 40, 40, 1, 20, 2},  // the file loops: frame 1 raises its own entry
        {1, 35, 40, 1, 20, 2},  // and never pushes itself into second place
        {3, 50, 50, 3, 40, 1},
        {4, 50, 50, 3, 50, 4},  // as slow as the slowest: second place
        {5, 45, 50, 3, 50, 4},
        {3, 60, 60, 3, 50, 4},
    };
    for (const FrameTiming& step : steps) {
        MeasureFrame(handle, step.Frame, step.Duration);
        EXPECT_EQ(handle->FrameStartTime, 0u);
        EXPECT_EQ(handle->SlowestTime, step.Slowest) << step.Frame << "/" << step.Duration;
        EXPECT_EQ(handle->SlowestFrame, step.SlowestFrame);
        EXPECT_EQ(handle->SecondSlowestTime, step.Second);
        EXPECT_EQ(handle->SecondSlowestFrame, step.SecondFrame);
    }
    FreeHandle(handle);
}

TEST_F(StatisticsTest, WithoutPresentingTheDecodeTimeIsTheFrameTime) {
    Quorb* handle = MakeHandle(6666);
    for (uint32_t frame = 0; frame < 3; ++frame) {
        handle->FrameNumber = frame;
        QuorbDecodeFrame(handle);
        TestClock::Advance(10 + frame);
        QuorbCloseTimings(handle);
    }
    EXPECT_EQ(handle->BlitTime, 0u);
    EXPECT_EQ(handle->DecodeTime, 10u + 11 + 12);
    EXPECT_EQ(handle->DecodeStartTime, 0u);
    FreeHandle(handle);
}

TEST_F(StatisticsTest, PresentPeriodIsClosedWithTheFrame) {
    Quorb* handle = MakeHandle(6666);
    QuorbDecodeFrame(handle);
    TestClock::Advance(4);
    // What the first changed-rectangle request does: decode ends, present starts.
    handle->BlitStartTime = TestClock::Now;
    handle->DecodeTime += handle->BlitStartTime - handle->DecodeStartTime;
    handle->DecodeStartTime = 0;
    TestClock::Advance(7);
    QuorbCloseTimings(handle);
    EXPECT_EQ(handle->DecodeTime, 4u);
    EXPECT_EQ(handle->BlitTime, 7u);
    EXPECT_EQ(handle->BlitStartTime, 0u);
    EXPECT_EQ(handle->SlowestTime, 11u);
    FreeHandle(handle);
}

TEST_F(StatisticsTest, SummaryFieldsInOrder) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    handle->PlayStartTime = 90000;
    handle->OpenTime = 3;
    handle->FramesDecoded = 4;
    handle->FramesSkipped = 5;
    Track(handle, 0)->SilenceCount = 6;
    handle->BlitTime = 7;
    handle->ReadTime = 20;
    handle->OpenReadTime = 12;
    handle->DecodeTime = 9;
    handle->BackgroundTime = 10;
    handle->BytesRead = 200000;
    handle->BackgroundBytes = 100000;
    handle->SlowestTime = 12;
    handle->SecondSlowestTime = 13;
    handle->SlowestFrame = 13;
    handle->SecondSlowestFrame = 14;
    handle->AverageFrame = 16;
    handle->MemoryPeak = 17;
    handle->RingSize = 18;
    handle->RingPeak = 19;
    TestClock::Set(90001);

    QuorbSummary summary;
    QuorbGetSummary(handle, &summary);
    const uint32_t expected[19] = {1,  6666, 3,  4,  5,  6,  7,  8,  9, 10,
                                   10000000,  // 300000 bytes in 30 ms
                                   12, 13, 14, 15, 16, 17, 18, 19};
    static_assert(sizeof(QuorbSummary) == sizeof expected, "19 fields of 32 bits");
    const auto* fields = reinterpret_cast<const uint32_t*>(&summary);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(fields[i], expected[i]) << "field " << i + 1;
    FreeHandle(handle);
}

TEST_F(StatisticsTest, SummaryOfAFileThatMeasuredLittle) {
    Quorb* handle = MakeHandle(6666);
    // Before any decode the total is the clock itself.
    QuorbSummary summary;
    QuorbGetSummary(handle, &summary);
    EXPECT_EQ(summary.TotalTime, TestClock::Now);
    EXPECT_EQ(summary.ReadRate, 0u);   // nothing read
    EXPECT_EQ(summary.SoundSkips, 0u);  // no sound
    EXPECT_EQ(summary.SlowestTime, 1000u);
    EXPECT_EQ(summary.SecondSlowestTime, 1000u);
    EXPECT_EQ(summary.SlowestFrame, 1u);

    // One frame: the second slowest stays unmeasured, and the frame counts
    // as shown for its whole period (66.66 ms) though the summary came
    // after 25 ms.
    QuorbDecodeFrame(handle);
    TestClock::Advance(25);
    QuorbGetSummary(handle, &summary);
    EXPECT_EQ(summary.TotalTime, 67u);
    EXPECT_EQ(summary.SlowestTime, 25u);
    EXPECT_EQ(summary.SlowestFrame, 1u);
    EXPECT_EQ(summary.SecondSlowestTime, 1000u);
    EXPECT_EQ(summary.SecondSlowestFrame, 1u);
    FreeHandle(handle);
}

TEST_F(StatisticsTest, ReadRateOfAnInstantPreloadDoesNotOverflow) {
    Quorb* handle = MakeHandle(6666);
    handle->BytesRead = 0xF0000000u;
    handle->BackgroundBytes = 0x20000000u;  // the sum passes 32 bits
    handle->ReadTime = 1;
    QuorbSummary summary;
    QuorbGetSummary(handle, &summary);
    EXPECT_EQ(summary.ReadRate, 0xFFFFFFFFu);
    handle->ReadTime = 2000;
    QuorbGetSummary(handle, &summary);
    EXPECT_EQ(summary.ReadRate, static_cast<uint32_t>(0x110000000ull * 1000 / 2000));
    FreeHandle(handle);
}

// Frames released on time at 15 per second: the summary covers every
// period shown, the last frame's included, and its obtained rate is the
// file's.
struct PacedCase {
    uint32_t Frames;
    uint32_t TotalTime;
    const char* Obtained;
};

class PacedPlay : public StatisticsTest, public ::testing::WithParamInterface<PacedCase> {};

TEST_P(PacedPlay, ObtainedRateCountsThePeriodsShown) {
    const PacedCase& c = GetParam();
    Quorb* handle = MakeHandle(6667);
    const uint32_t start = TestClock::Now;
    for (uint32_t frame = 0; frame < c.Frames; ++frame) {
        TestClock::Set(start + (frame * 6667 + 50) / 100);
        handle->FrameNumber = frame;
        QuorbDecodeFrame(handle);
        // The player ends the file as its last frame goes up; each earlier
        // frame is closed by the advance to the next.
        if (frame + 1 < c.Frames) {
            TestClock::Advance(1);
            QuorbCloseTimings(handle);
        }
    }
    QuorbSummary summary;
    QuorbGetSummary(handle, &summary);
    EXPECT_EQ(summary.TotalTime, c.TotalTime);
    char text[kSummaryTextSize];
    BuildSummaryText(text, summary, 0, 0, 256, "");
    EXPECT_NE(std::string(text).find(std::string("Frame rate obtained: ") + c.Obtained + "\r\n"), std::string::npos)
        << text;
    FreeHandle(handle);
}

INSTANTIATE_TEST_SUITE_P(Statistics, PacedPlay,
                         ::testing::Values(PacedCase{31, 2067, "14.9"}, PacedCase{6, 400, "15.0"},
                                           PacedCase{1, 67, "14.9"}));

}  // namespace
