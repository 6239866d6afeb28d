// Frame statistics of a written file, worked out the way the player's open
// does: average and largest record, and the busiest one-second window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorbenc {

// FrameRate > 0: milliseconds; < 0: negated hundredths of a millisecond; 0: untimed.
inline uint32_t FrameTimeOf(int32_t frameRate) {
    return frameRate >= 0 ? uint32_t(frameRate) * 100 : uint32_t(-int64_t(frameRate));
}

// Whole milliseconds when the rate gives them exactly, else hundredths (15 -> -6666).
int32_t FrameRateForFramesPerSecond(uint32_t framesPerSecond);

struct FileSummary {
    uint32_t frames = 0;        // Frames of the header
    uint32_t records = 0;       // table entries, the ring frame included
    uint64_t fileBytes = 0;     // everything written, holder bytes included
    uint64_t headerOffset = 0;  // where the header lies in the written bytes
    uint32_t treeBlockSize = 0;
    std::array<uint32_t, 4> treeSize{};
    uint32_t averageFrame = 0;  // sum of FrameSizes / records
    uint32_t largestFrame = 0;
    uint32_t peakRate = 0;      // bytes of the busiest one-second window
    uint32_t peakFrame = 0;     // 1 + the frame that window starts at
    uint64_t paletteBytes = 0, videoBytes = 0, audioBytes = 0;
};

// Busiest second over the FrameSizes entries: window W = 100000 / FrameTime
// frames (100000 when untimed, at least 1); the windows starting at frame 0
// and at N - W are not candidates, ties go to the earlier window.
void BusiestSecond(const std::vector<uint32_t>& frameSizes, uint32_t frameTime, uint32_t* peakRate,
                   uint32_t* peakFrame);

}  // namespace quorbenc
