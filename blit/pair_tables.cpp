#include "blit/pair_tables.h"

#include <algorithm>

#include "blit/color_tables.h"

namespace {

// Larger than any squared distance (3 x 255 x 255).
constexpr int32_t kNoDistance = 262144;

int32_t Square(int32_t v) { return v * v; }

// A palette entry in the red-sorted list, channels copied next to it so
// that the search reads one array.
struct SortedEntry {
    int32_t red, green, blue, index;
};

// The entries sorted by (red, index), and where each red value starts.
struct RedSortedPalette {
    SortedEntry entries[256];
    int16_t firstAtOrAbove[257];  // first position whose red is at least v
};

void SortByRed(RedSortedPalette* sorted, const uint8_t* palette) {
    // Keys red x 256 + index sort by red, then by index.
    uint16_t keys[256];
    for (int i = 0; i < 256; ++i) keys[i] = static_cast<uint16_t>(palette[3 * i] * 256 + i);
    std::sort(keys, keys + 256);
    for (int k = 0; k < 256; ++k) {
        const int i = keys[k] & 0xFF;
        sorted->entries[k] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], i};
    }
    int k = 0;
    for (int v = 0; v <= 256; ++v) {
        while (k < 256 && sorted->entries[k].red < v) ++k;
        sorted->firstAtOrAbove[v] = static_cast<int16_t>(k);
    }
}

// The nearest entry to (r, g, b): the smallest squared distance, ties going
// to the earliest position in the red-sorted list (lower red, then lower
// index). The search starts where the target's red falls in the list and
// walks outwards, each way stopping once the red distance alone rules out
// every further candidate; that finds exactly the entry a walk of the whole
// list from its start would.
uint8_t NearestByRed(const RedSortedPalette& sorted, int32_t r, int32_t g, int32_t b) {
    const SortedEntry* list = sorted.entries;
    const int start = sorted.firstAtOrAbove[r];
    int32_t best = kNoDistance;
    int bestPosition = 0;
    // Upwards the red distance grows; an equal distance further up loses the tie.
    for (int k = start; k < 256; ++k) {
        const int32_t redDistance = Square(list[k].red - r);
        if (redDistance >= best) break;
        const int32_t distance = redDistance + Square(list[k].green - g) + Square(list[k].blue - b);
        if (distance < best) best = distance, bestPosition = k;
    }
    // Downwards every candidate comes earlier in the list, so it wins a tie.
    for (int k = start - 1; k >= 0; --k) {
        const int32_t redDistance = Square(list[k].red - r);
        if (redDistance > best) break;
        const int32_t distance = redDistance + Square(list[k].green - g) + Square(list[k].blue - b);
        if (distance <= best) best = distance, bestPosition = k;
    }
    return static_cast<uint8_t>(list[bestPosition].index);
}

}  // namespace

void BuildPairTable8(uint8_t* table, const uint8_t* palette) {
    RedSortedPalette sorted;
    SortByRed(&sorted, palette);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* a = palette + 3 * i;
        table[i * 256 + i] = static_cast<uint8_t>(i);
        for (int j = i + 1; j < 256; ++j) {
            const uint8_t* b = palette + 3 * j;
            const uint8_t nearest =
                NearestByRed(sorted, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
            table[i * 256 + j] = nearest;
            table[j * 256 + i] = nearest;
        }
    }
}

namespace {

void BuildPairTable16(uint16_t* table, const uint8_t* palette, bool rgb565) {
    uint32_t halves[256];
    for (int i = 0; i < 256; ++i) halves[i] = PairHalves(palette + 3 * i);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) table[i * 256 + j] = PackHalves(halves[i] + halves[j], rgb565);
}

}  // namespace

void BuildPairTable555(uint16_t* table, const uint8_t* palette) { BuildPairTable16(table, palette, false); }

void BuildPairTable565(uint16_t* table, const uint8_t* palette) { BuildPairTable16(table, palette, true); }
