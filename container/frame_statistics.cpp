#include "container/frame_statistics.h"

namespace {
constexpr uint32_t kAutomaticRing = 0xFFFFFFFFu;
constexpr uint32_t kSmallestAutomaticRing = 0x3000;
constexpr uint32_t kSmallestRing = 8192;
}  // namespace

uint32_t FrameTimeFromRate(int32_t frameRate) {
    uint32_t rate = static_cast<uint32_t>(frameRate);
    return frameRate >= 0 ? rate * 100u : 0u - rate;
}

uint32_t WindowLength(uint32_t frameTime) {
    uint32_t window = frameTime != 0 ? 100000u / frameTime : 100000u;
    return window == 0 ? 1 : window;
}

FrameStatistics MeasureFrames(const uint32_t* sizes, uint32_t entries, uint32_t window) {
    FrameStatistics stats{};
    for (uint32_t i = 0; i < entries; ++i) {
        if (sizes[i] > stats.LargestFrame) stats.LargestFrame = sizes[i];
        stats.Total += sizes[i];
    }
    stats.AverageFrame = stats.Total / entries;

    if (entries - 1 < window) {
        stats.PeakRate = stats.Total;
        stats.PeakFrame = 1;
        return stats;
    }
    // The windows starting at frame 0 and at entries - window never win: the
    // sum is compared before it slides, from the second window on.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < window; ++i) sum += sizes[i];
    uint32_t best = 0, bestStart = 0;
    for (uint32_t i = 0; i <= entries - 1 - window; ++i) {
        if (i > 0 && sum > best) {
            best = sum;
            bestStart = i;
        }
        sum = sum - sizes[i] + sizes[i + window];
    }
    stats.PeakRate = best;
    stats.PeakFrame = bestStart + 1;
    return stats;
}

BufferingChoice ChooseBuffering(uint32_t extraBuffer, uint32_t frameTime, uint32_t peakRate, uint32_t total) {
    uint32_t ring = extraBuffer;
    if (ring == kAutomaticRing) {
        ring = frameTime != 0 ? peakRate : kSmallestAutomaticRing;
        if (total / 4 < ring) ring = total / 4;
        if (ring < kSmallestAutomaticRing) ring = kSmallestAutomaticRing;
    }
    ring = (ring + 4095u) & ~4095u;
    if (ring < kSmallestRing) ring = kSmallestRing;
    // Four fifths of the data in 64 bits so that files above 1 GiB decide
    // the same way as small ones.
    uint64_t fourFifths = static_cast<uint64_t>(total) * 4 / 5;
    if (fourFifths > ring) return {false, ring};
    return {true, 0};
}
