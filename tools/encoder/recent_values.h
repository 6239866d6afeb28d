// The three recent values R0, R1, R2 that the decoder keeps for every video
// tree, reset to 0 at the start of each frame. The encoder follows them on
// the sequence of values it codes: the cache depends only on the values,
// not on whether each one went out as a literal or as a recent-value leaf.
#pragma once

#include <cstdint>

namespace quorbenc {

constexpr int kNotRecent = 3;

struct RecentValues {
    uint16_t value[3] = {0, 0, 0};
};

// The first k with R_k equal to v (recent-value leaf k yields R_k), or kNotRecent.
inline int FindRecent(const RecentValues& recent, uint16_t v) {
    for (int k = 0; k < 3; ++k) {
        if (recent.value[k] == v) return k;
    }
    return kNotRecent;
}

// After every decoded value: unchanged when it equals R0, else it is shifted
// in front. Only R0 is compared, so a value equal to R1 is shifted in too.
inline void UpdateRecent(RecentValues& recent, uint16_t v) {
    if (v == recent.value[0]) return;
    recent.value[2] = recent.value[1];
    recent.value[1] = recent.value[0];
    recent.value[0] = v;
}

}  // namespace quorbenc
