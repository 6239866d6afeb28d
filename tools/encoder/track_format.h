// Sound track formats as the header's rate word describes them.
#pragma once

#include <cstdint>

namespace quorbenc {

struct TrackFormat {
    uint32_t rate = 22050;  // sample frames per second, 1 to 0xFFFFFF
    uint8_t bits = 16;      // 8 (unsigned samples) or 16 (signed little-endian)
    uint8_t channels = 2;   // 1 or 2 (left, then right)
    bool compressed = true;
};

constexpr uint32_t kRateStereo = 0x10000000u;
constexpr uint32_t kRate16Bit = 0x20000000u;
constexpr uint32_t kRatePresent = 0x40000000u;
constexpr uint32_t kRateCompressed = 0x80000000u;

inline uint32_t SampleFrameBytes(const TrackFormat& f) { return uint32_t(f.bits / 8) * f.channels; }
inline uint32_t BytesPerSecond(const TrackFormat& f) { return f.rate * SampleFrameBytes(f); }

inline uint32_t RateWord(const TrackFormat& f) {
    return (f.rate & 0xFFFFFFu) | kRatePresent | (f.channels == 2 ? kRateStereo : 0) |
           (f.bits == 16 ? kRate16Bit : 0) | (f.compressed ? kRateCompressed : 0);
}

inline bool ValidTrackFormat(const TrackFormat& f) {
    return f.rate >= 1 && f.rate <= 0xFFFFFFu && (f.bits == 8 || f.bits == 16) &&
           (f.channels == 1 || f.channels == 2);
}

// The silent sample value of the format, byte by byte.
inline uint8_t SilenceByte(const TrackFormat& f) { return f.bits == 8 ? 0x80 : 0x00; }

}  // namespace quorbenc
