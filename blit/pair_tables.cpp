#include "blit/pair_tables.h"

#include <algorithm>

#include "blit/color_tables.h"

namespace {

// Larger than any squared distance (3 x 255 x 255).
constexpr int32_t kNoDistance = 262144;

int32_t Square(int32_t v) { return v * v; }

// The nearest palette index to (r, g, b), walking the indices sorted by red.
// Candidates whose red alone is too far are skipped while their red lies
// below the target's and end the walk once it does not.
uint8_t NearestByRed(const uint16_t* byRed, const uint8_t* palette, int32_t r, int32_t g,
                     int32_t b) {
    int32_t best = kNoDistance;
    uint8_t bestIndex = 0;
    for (int k = 0; k < 256; ++k) {
        const int32_t candidateRed = byRed[k] >> 8;
        const int32_t redDistance = Square(candidateRed - r);
        if (redDistance < best) {
            const uint8_t* entry = palette + 3 * (byRed[k] & 0xFF);
            const int32_t distance = redDistance + Square(entry[1] - g) + Square(entry[2] - b);
            if (distance < best) {
                best = distance;
                bestIndex = static_cast<uint8_t>(byRed[k] & 0xFF);
            }
        } else if (candidateRed >= r) {
            break;
        }
    }
    return bestIndex;
}

template <uint16_t (*Pixel)(uint8_t, uint8_t, uint8_t)>
void BuildPairTable16(uint16_t* table, const uint8_t* palette) {
    for (int i = 0; i < 256; ++i) {
        const uint8_t* a = palette + 3 * i;
        for (int j = 0; j < 256; ++j) {
            const uint8_t* b = palette + 3 * j;
            table[i * 256 + j] = Pixel(static_cast<uint8_t>((a[0] >> 1) + (b[0] >> 1)),
                                       static_cast<uint8_t>((a[1] >> 1) + (b[1] >> 1)),
                                       static_cast<uint8_t>((a[2] >> 1) + (b[2] >> 1)));
        }
    }
}

}  // namespace

void BuildPairTable8(uint8_t* table, const uint8_t* palette) {
    // Keys red x 256 + index sort by red, then by index.
    uint16_t byRed[256];
    for (int i = 0; i < 256; ++i) byRed[i] = static_cast<uint16_t>(palette[3 * i] * 256 + i);
    std::sort(byRed, byRed + 256);

    for (int i = 0; i < 256; ++i) {
        const uint8_t* a = palette + 3 * i;
        table[i * 256 + i] = static_cast<uint8_t>(i);
        for (int j = i + 1; j < 256; ++j) {
            const uint8_t* b = palette + 3 * j;
            const uint8_t nearest = NearestByRed(byRed, palette, (a[0] + b[0]) / 2,
                                                 (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
            table[i * 256 + j] = nearest;
            table[j * 256 + i] = nearest;
        }
    }
}

void BuildPairTable555(uint16_t* table, const uint8_t* palette) {
    BuildPairTable16<Pixel555>(table, palette);
}

void BuildPairTable565(uint16_t* table, const uint8_t* palette) {
    BuildPairTable16<Pixel565>(table, palette);
}
