/*
 * Converts a frames-per-second figure to the header's signed rate and finds the busiest second
 * over the record sizes with a running sum, so each size is added and dropped at most once.
 */
#include "file_summary.h"

namespace quorbenc {

int32_t FrameRateForFramesPerSecond(uint32_t framesPerSecond) {
    if (framesPerSecond == 0) return 0;
    if (1000 % framesPerSecond == 0) return int32_t(1000 / framesPerSecond);
    // 30 does not divide 1000, so it gives -(100000 / 30) = -3333.
    return -int32_t(100000 / framesPerSecond);
}

void BusiestSecond(const std::vector<uint32_t>& frameSizes, uint32_t frameTime, uint32_t* peakRate,
                   uint32_t* peakFrame) {
    uint32_t window = frameTime ? 100000 / frameTime : 100000;
    if (window == 0) window = 1;
    size_t n = frameSizes.size();
    if (n == 0 || n - 1 < window) {
        uint32_t sum = 0;
        for (uint32_t s : frameSizes) sum += s;
        *peakRate = sum;
        *peakFrame = 1;
        return;
    }
    uint32_t running = 0;
    for (size_t i = 0; i < window; ++i) running += frameSizes[i];
    uint32_t best = 0;
    size_t bestStart = 0;
    // The bound keeps i + window at or below n - 1, the last index the slide reads.
    for (size_t i = 0; i + window <= n - 1; ++i) {
        if (i > 0 && running > best) {
            best = running;
            bestStart = i;
        }
        running = running - frameSizes[i] + frameSizes[i + window];
    }
    *peakRate = best;
    *peakFrame = uint32_t(bestStart + 1);
}

}  // namespace quorbenc
