// Figures the open works out from the frame size table: the size statistics,
// the busiest second and how the frame data will be buffered.
#pragma once

#include <cstdint>

struct FrameStatistics {
    uint32_t LargestFrame;
    uint32_t AverageFrame;
    uint32_t PeakRate;   // bytes in the busiest one-second window
    uint32_t PeakFrame;  // 1-based first frame of that window
    uint32_t Total;      // 32-bit sum of all entries
};

// FrameTime in units of 10 microseconds from a FrameRate value.
uint32_t FrameTimeFromRate(int32_t frameRate);
// Frames in one second of playback: at least 1, 100000 when unpaced.
uint32_t WindowLength(uint32_t frameTime);

// entries >= 1.
FrameStatistics MeasureFrames(const uint32_t* frameSizes, uint32_t entries, uint32_t window);

struct BufferingChoice {
    bool Preload;
    uint32_t RingSize;  // when streaming
};

// extraBuffer 0xFFFFFFFF asks for the automatic ring size. total is the
// frame data to buffer.
BufferingChoice ChooseBuffering(uint32_t extraBuffer, uint32_t frameTime, uint32_t peakRate, uint32_t total);
