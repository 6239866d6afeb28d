// Frame figures, the busiest second and the ring size choice.
#include <gtest/gtest.h>

#include <vector>

#include "container/container.h"
#include "container/frame_statistics.h"

namespace {

TEST(FrameTime, FromTheFileRate) {
    struct Case {
        int32_t rate;
        uint32_t frameTime;
        uint32_t window;
    } cases[] = {
        {-6666, 6666, 15}, {100, 10000, 10}, {0, 0, 100000}, {-1, 1, 100000}, {2000, 200000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameTimeFromRate(c.rate), c.frameTime) << c.rate;
        EXPECT_EQ(WindowLength(c.frameTime), c.window) << c.rate;
    }
}

TEST(FrameRateSetting, PositiveRatesAreFramesPerSecond) {
    struct Case {
        int32_t rate;
        int32_t stored;
    } cases[] = {{15, -6666}, {0, 0}, {-1500, -1500}, {1, -100000}, {200000, 0}};
    for (const Case& c : cases) {
        QuorbSetFrameRate(c.rate);
        EXPECT_EQ(FrameRateSetting, c.stored) << c.rate;
    }
    QuorbSetFrameRate(0);
}

TEST(BusiestSecond, CandidatesSkipTheFirstAndLastWindow) {
    // 31 frames at 15 frames per second: windows starting at frames 1 to 15 compete.
    std::vector<uint32_t> sizes(31, 100);
    sizes[16] = 1000;  // in the windows starting at 2..16; 16 itself is the last, never a candidate
    FrameStatistics stats = MeasureFrames(sizes.data(), 31, 15);
    EXPECT_EQ(stats.PeakRate, 14 * 100u + 1000u);
    EXPECT_EQ(stats.PeakFrame, 3u) << "the earliest of the tied windows, 1-based";

    sizes.assign(31, 100);
    sizes[0] = 5000;   // only the first window holds it
    sizes[15] = 900;   // windows 1..15 hold it; window 1 wins the tie
    stats = MeasureFrames(sizes.data(), 31, 15);
    EXPECT_EQ(stats.PeakFrame, 2u);
    EXPECT_EQ(stats.PeakRate, 14 * 100u + 900u);
    EXPECT_EQ(stats.LargestFrame, 5000u);
    EXPECT_EQ(stats.Total, 29 * 100u + 5000u + 900u);
    EXPECT_EQ(stats.AverageFrame, (29 * 100u + 5900u) / 31);
}

TEST(BusiestSecond, ShortFilesAndUnpacedFiles) {
    std::vector<uint32_t> sizes = {10, 20, 30, 40};
    struct Case {
        uint32_t entries, window, peakRate, peakFrame;
    } cases[] = {
        {4, 100000, 100, 1},  // FrameRate 0: the whole file
        {4, 4, 100, 1},       // N - 1 < W
        {4, 3, 0, 1},         // N = W + 1: no window is a candidate
        {4, 2, 50, 2},        // windows 0, 1, 2: only 1 competes
        {1, 1, 10, 1},
    };
    for (const Case& c : cases) {
        FrameStatistics stats = MeasureFrames(sizes.data(), c.entries, c.window);
        EXPECT_EQ(stats.PeakRate, c.peakRate) << c.entries << " " << c.window;
        EXPECT_EQ(stats.PeakFrame, c.peakFrame) << c.entries << " " << c.window;
    }
}

TEST(RingSize, GivenSizesRoundUpToBlocks) {
    constexpr uint32_t kLargeFile = 1u << 24;
    struct Case {
        uint32_t extra, ring;
    } cases[] = {{0, 8192}, {1, 8192}, {4096, 8192}, {8192, 8192}, {8193, 12288}, {12288, 12288},
                 {12289, 16384}, {0xFFFFF001u, 8192}};  // the last wraps on rounding
    for (const Case& c : cases) {
        BufferingChoice choice = ChooseBuffering(c.extra, 6666, 0, kLargeFile);
        EXPECT_FALSE(choice.Preload) << c.extra;
        EXPECT_EQ(choice.RingSize, c.ring) << c.extra;
    }
}

TEST(RingSize, EverySmallSizeGivesTheSmallestRing) {
    for (uint32_t extra = 0; extra <= 8192; ++extra) ASSERT_EQ(ChooseBuffering(extra, 6666, 0, 1u << 24).RingSize, 8192u) << extra;
}

TEST(RingSize, AutomaticSizeAndThePreloadLimit) {
    constexpr uint32_t kAuto = 0xFFFFFFFFu;
    struct Case {
        uint32_t frameTime, peakRate, total;
        bool preload;
        uint32_t ring;
    } cases[] = {
        {6666, 1000000, 15360, true, 0},      // four fifths is exactly 12288: preload
        {6666, 1000000, 15364, false, 12288},  // T / 4 below 12288: 12288 whatever the peak
        {6666, 40000, 400000, false, 40960},   // one busiest second, rounded up
        {6666, 200000, 400000, false, 102400}, // capped at a quarter of the file
        {0, 200000, 400000, false, 12288},     // unpaced: starts from 0x3000
        {6666, 5000, 16000, false, 12288},
    };
    for (const Case& c : cases) {
        BufferingChoice choice = ChooseBuffering(kAuto, c.frameTime, c.peakRate, c.total);
        EXPECT_EQ(choice.Preload, c.preload) << c.total;
        if (!c.preload) {
            EXPECT_EQ(choice.RingSize, c.ring) << c.total;
        }
    }
    // Above 1 GiB four fifths must not wrap.
    EXPECT_FALSE(ChooseBuffering(kAuto, 6666, 1u << 20, 0xF0000000u).Preload);
}

TEST(LevelTable, CopiesTheTopBitsDown) {
    EXPECT_EQ(LevelTable[0], 0);
    EXPECT_EQ(LevelTable[15], 60);
    EXPECT_EQ(LevelTable[16], 65);
    EXPECT_EQ(LevelTable[31], 125);
    EXPECT_EQ(LevelTable[32], 130);
    EXPECT_EQ(LevelTable[47], 190);
    EXPECT_EQ(LevelTable[48], 195);
    EXPECT_EQ(LevelTable[63], 255);
}

}  // namespace
