// Shared helpers of the blit tests: palettes, random pixels and the MMX switch.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "blit/cpu_features.h"
#include "quorb/quorbblit.h"

using Palette = std::vector<uint8_t>;  // 256 red, green, blue triplets

inline Palette RandomPalette(uint32_t seed) {
    std::mt19937 random(seed);
    Palette palette(768);
    for (auto& channel : palette) channel = static_cast<uint8_t>(random());
    return palette;
}

inline Palette GreyPalette() {
    Palette palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i / 3);
    return palette;
}

inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Sets the process-wide MMX switch for one scope and restores it after.
class VectorLoopSwitch {
public:
    explicit VectorLoopSwitch(bool on) : wasOn_(!(CpuFeatures & kCpuVectorLoopsOff)) {
        inUse_ = QuorbUseMMX(on ? 1 : 0) == 1;
    }
    ~VectorLoopSwitch() { QuorbUseMMX(wasOn_ ? 1 : 0); }
    bool inUse() const { return inUse_; }

private:
    bool wasOn_;
    bool inUse_;
};

// Owns a context for one test.
struct ContextHolder {
    explicit ContextHolder(uint32_t flags) : context(QuorbBlitOpen(flags)) {}
    ~ContextHolder() { QuorbBlitClose(context); }
    ContextHolder(const ContextHolder&) = delete;
    ContextHolder& operator=(const ContextHolder&) = delete;
    BlitContext* context;
};
