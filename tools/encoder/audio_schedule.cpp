/*
 * Cuts each slice as the difference between two running totals, so bytes lost to rounding in one
 * frame are made up in a later one and the slices join without gaps.
 */
#include "audio_schedule.h"

namespace quorbenc {

uint64_t FrameBytesX1024(const TrackFormat& format, uint32_t frameTime) {
    // Widened before multiplying: 88200 bytes per second at frameTime 6666 passes through
    // 602051788800, far beyond 32 bits, to give 6020517.
    return uint64_t(BytesPerSecond(format)) * 1024 * frameTime / 100000;
}

uint32_t DefaultLeadFrames(uint32_t frameTime) {
    // A frameTime of 6666 gives 15 and so a lead of 16; one above 100000 divides to 0 and is
    // raised to 1, giving 2.
    uint32_t perSecond = frameTime ? 100000 / frameTime : 1;
    return (perSecond ? perSecond : 1) + 1;
}

AudioSchedule ScheduleTrack(const TrackFormat& format, uint32_t frameTime, uint32_t frames, bool ringFrame,
                            uint32_t leadFrames) {
    uint64_t share = FrameBytesX1024(format, frameTime);
    auto deliveredAfter = [&](uint64_t sharesSoFar) {
        return uint32_t((sharesSoFar * share / 1024) & ~uint64_t(3));
    };
    AudioSchedule schedule;
    uint32_t before = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        uint32_t after = deliveredAfter(uint64_t(f) + leadFrames);
        schedule.slices.push_back({before, after - before});
        before = after;
    }
    schedule.totalBytes = before;
    if (ringFrame) {
        uint32_t leadEnd = schedule.slices.empty() ? 0 : schedule.slices[0].bytes;
        // With a lead of 16 this is the total after 15 shares; with no lead the slice is empty.
        uint32_t start = leadFrames ? deliveredAfter(leadFrames - 1) : leadEnd;
        schedule.slices.push_back({start, leadEnd - start});
    }
    return schedule;
}

}  // namespace quorbenc
