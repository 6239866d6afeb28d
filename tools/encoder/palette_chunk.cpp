/*
 * Codes a palette as the cheapest run of keep, copy and new-colour commands against the previous
 * one, and rounds components to the 64 levels that can be stored. A backward pass finds the
 * matching runs, a second one the least cost from each entry to the end, and a forward walk then
 * writes the chosen commands. Both palettes should come from StoredPalette, since colours are
 * compared exactly but written as levels.
 */
#include "palette_chunk.h"

#include <cstdlib>

namespace quorbenc {
namespace {

// A command holds its run length less one, in the low 7 bits for keep and the low 6 for copy,
// hence these limits.
constexpr uint32_t kKeepLongest = 128;
constexpr uint32_t kCopyLongest = 64;

uint32_t Colour(const Palette& p, uint32_t i) {
    return uint32_t(p[3 * i]) | (uint32_t(p[3 * i + 1]) << 8) | (uint32_t(p[3 * i + 2]) << 16);
}

}  // namespace

uint8_t LevelToByte(uint8_t level) {
    level &= 63;
    // Repeating the top bits at the bottom spreads the levels over the full range: 63 becomes 252
    // | 3 = 255.
    return uint8_t((level << 2) | (level >> 4));
}

uint8_t NearestLevel(uint8_t value) {
    uint8_t best = 0;
    int bestDistance = 256;
    for (uint8_t x = 0; x < 64; ++x) {
        int distance = std::abs(int(LevelToByte(x)) - int(value));
        // The strict comparison gives a tie to the lower level.
        if (distance < bestDistance) {
            best = x;
            bestDistance = distance;
        }
    }
    return best;
}

Palette StoredPalette(const Palette& palette) {
    static const auto kStored = [] {
        std::array<uint8_t, 256> table{};
        for (int v = 0; v < 256; ++v) table[v] = LevelToByte(NearestLevel(uint8_t(v)));
        return table;
    }();
    Palette stored;
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = kStored[palette[i]];
    return stored;
}

std::vector<uint8_t> WritePaletteChunk(const Palette& previous, const Palette& next) {
    uint32_t before[257], after[257];
    for (uint32_t i = 0; i < 256; ++i) {
        before[i] = Colour(previous, i);
        after[i] = Colour(next, i);
    }
    // match[i][s]: how many entries from i on equal the previous palette's from s on.
    std::vector<std::array<uint16_t, 257>> match(257);
    for (uint32_t s = 0; s <= 256; ++s) match[256][s] = 0;
    for (uint32_t i = 0; i <= 256; ++i) match[i][256] = 0;
    // Runs backward because each cell extends the one for the next entry in both palettes.
    for (uint32_t i = 256; i-- > 0;) {
        for (uint32_t s = 256; s-- > 0;) {
            match[i][s] = after[i] == before[s] ? uint16_t(match[i + 1][s + 1] + 1) : 0;
        }
    }

    // Fewest bytes for entries i..255, with the first command's choice.
    enum Kind : uint8_t { kNew, kKeep, kCopy };
    uint32_t cost[257];
    Kind kind[256];
    uint16_t runLength[256];
    uint16_t source[256] = {};
    cost[256] = 0;
    // Ties go to keep, then copy, then new colours, and to longer runs.
    for (uint32_t i = 256; i-- > 0;) {
        cost[i] = 3 + cost[i + 1];
        kind[i] = kNew;
        runLength[i] = 1;
        uint32_t copyLongest = 0, copyFrom = 0;
        for (uint32_t s = 0; s < 256; ++s) {
            if (match[i][s] > copyLongest) {
                copyLongest = match[i][s];
                copyFrom = s;
            }
        }
        if (copyLongest > kCopyLongest) copyLongest = kCopyLongest;
        // Any shorter part of a match is a match too, so the source of the longest run serves
        // every k.
        for (uint32_t k = 1; k <= copyLongest; ++k) {
            if (2 + cost[i + k] <= cost[i]) {
                cost[i] = 2 + cost[i + k];
                kind[i] = kCopy;
                runLength[i] = uint16_t(k);
                source[i] = uint16_t(copyFrom);
            }
        }
        uint32_t keepLongest = match[i][i] < kKeepLongest ? match[i][i] : kKeepLongest;
        for (uint32_t k = 1; k <= keepLongest; ++k) {
            if (1 + cost[i + k] <= cost[i]) {
                cost[i] = 1 + cost[i + k];
                kind[i] = kKeep;
                runLength[i] = uint16_t(k);
            }
        }
    }

    std::vector<uint8_t> chunk{0};
    for (uint32_t i = 0; i < 256; i += runLength[i]) {
        switch (kind[i]) {
            case kKeep:
                chunk.push_back(uint8_t(0x80 | (runLength[i] - 1)));
                break;
            case kCopy:
                chunk.push_back(uint8_t(0x40 | (runLength[i] - 1)));
                chunk.push_back(uint8_t(source[i]));
                break;
            case kNew:
                // Levels stay below 64, so the first byte of a new colour has its top two bits
                // clear and cannot look like a keep or copy command.
                chunk.push_back(NearestLevel(next[3 * i]));
                chunk.push_back(NearestLevel(next[3 * i + 1]));
                chunk.push_back(NearestLevel(next[3 * i + 2]));
                break;
        }
    }
    while (chunk.size() % 4) chunk.push_back(0);
    // The size counts 4-byte units, padding included. At worst, 256 new colours take 769 bytes,
    // padded to 772, and 193 still fits the byte.
    chunk[0] = uint8_t(chunk.size() / 4);
    return chunk;
}

}  // namespace quorbenc
