// How a track's sound is shared out over the frame records. Frame 0 carries
// the lead (leadFrames frames' worth, by default one second's frames plus
// one), every later frame one frame's share, so that the sound stays that
// far ahead of the frame clock: after frame f the track has delivered
// (f + lead) x FrameBytesX1024 / 1024 bytes, rounded down to 4 bytes, where
// FrameBytesX1024 = BytesPerSecond x 1024 x FrameTime / 100000 as the player
// computes it. The ring frame repeats the lead's last share, so that a
// looping player goes on from the ring frame into frame 1's sound.
#pragma once

#include <cstdint>
#include <vector>

#include "track_format.h"

namespace quorbenc {

struct AudioSlice {
    uint32_t start = 0;  // byte offset in the track's PCM
    uint32_t bytes = 0;  // 0: the record carries no chunk for the track
};

struct AudioSchedule {
    std::vector<AudioSlice> slices;  // one per frame record, the ring frame last
    uint32_t totalBytes = 0;         // PCM bytes the ordinary frames carry
};

// FrameTime: frame duration in units of 10 microseconds (not 0).
uint64_t FrameBytesX1024(const TrackFormat& format, uint32_t frameTime);
uint32_t DefaultLeadFrames(uint32_t frameTime);

AudioSchedule ScheduleTrack(const TrackFormat& format, uint32_t frameTime, uint32_t frames, bool ringFrame,
                            uint32_t leadFrames);

}  // namespace quorbenc
