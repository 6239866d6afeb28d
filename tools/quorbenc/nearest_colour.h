// Pictures in true colour mapped to the nearest colours of a palette, by a
// distance that weighs green most and blue least, as the eye does.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "tools/encoder/palette_chunk.h"

// The weighted squared distance between two colours.
inline uint32_t ColourDistance(int dr, int dg, int db) { return uint32_t(3 * dr * dr + 4 * dg * dg + 2 * db * db); }

// The nearest of the first `count` entries by trying every one; the lowest
// index among equally near ones.
uint8_t NearestByScan(const quorbenc::Palette& palette, uint32_t count, uint8_t r, uint8_t g, uint8_t b);

// What the threads mapping to one palette learn together: the slot of each
// cube of 4 levels a side, filled by whichever thread meets the cube first,
// and the answer tables the slots point to.
class SharedCubes {
public:
    // The answer tables, at most.
    static constexpr size_t kTableBytes = size_t(4) << 20;
    explicit SharedCubes(size_t tableBytes = kTableBytes);

    // A slot: the one entry nearest everywhere in the cube, below 256;
    // kFirstTable + t for answer table t; or one of these two.
    static constexpr uint16_t kFirstTable = 256, kListed = 0xFFFE, kUnknown = 0xFFFF;

    std::unique_ptr<std::atomic<uint16_t>[]> slots;
    std::unique_ptr<uint8_t[]> tables;  // 64 answers each
    uint32_t tableCount;                // room for so many
    std::atomic<uint32_t> tablesTaken{0};
};

// The same answer as NearestByScan, faster: colour space is cut into cubes
// of 4 levels a side, and the first colour looked up in a cube lists the few
// entries that can be nearest anywhere in it. Most cubes have only one; the
// others get a table of the answer for each of their 64 colours, while those
// tables stay within a bound. One per thread; the threads of one palette
// may share their cubes.
class NearestColour {
public:
    explicit NearestColour(size_t tableBytes = SharedCubes::kTableBytes) : tableBytes_(tableBytes) {}

    // With shared null, the cubes are the object's own.
    void SetPalette(const quorbenc::Palette& palette, uint32_t count, SharedCubes* shared = nullptr);
    uint8_t Find(uint8_t r, uint8_t g, uint8_t b) {
        return Answer(cubes_->slots[SmallCube(r, g, b)].load(std::memory_order_acquire), r, g, b);
    }

    // RGB pixels, three bytes each, to indices.
    void Map(const uint8_t* rgb, size_t pixels, uint8_t* indices);
    // The same with Floyd-Steinberg error diffusion, row by row.
    void Dither(const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* indices);

private:
    static constexpr uint16_t kFirstTable = SharedCubes::kFirstTable, kListed = SharedCubes::kListed,
                              kUnknown = SharedCubes::kUnknown;

    static uint32_t SmallCube(uint8_t r, uint8_t g, uint8_t b) {
        return uint32_t(r >> 2) << 12 | uint32_t(g >> 2) << 6 | uint32_t(b >> 2);
    }
    // The answer for a colour whose small cube's slot holds known.
    uint8_t Answer(uint16_t known, uint8_t r, uint8_t g, uint8_t b) {
        if (known < kFirstTable) return uint8_t(known);
        if (known < kListed)
            return cubes_->tables[64 * size_t(known - kFirstTable) + ((r & 3u) << 4 | (g & 3u) << 2 | (b & 3u))];
        return FindSlowly(r, g, b);
    }

    void AppendCandidates(const int low[3], int side, const uint8_t* from, uint32_t n);
    uint32_t ListOf(int size, uint8_t r, uint8_t g, uint8_t b);
    uint32_t AppendList(int size, uint8_t r, uint8_t g, uint8_t b);
    uint8_t SearchList(uint32_t start, uint8_t r, uint8_t g, uint8_t b) const;
    uint8_t FindSlowly(uint8_t r, uint8_t g, uint8_t b);

    int32_t colour_[256][3] = {};
    uint32_t count_ = 0;
    // Per cube of 64 and of 8 levels: where its list starts in candidates_,
    // -1 until the cube is first used.
    std::array<std::vector<int32_t>, 2> listStart_;
    // The slots of the cubes of 4 levels (two bytes, so that the slots of a
    // picture's colours mostly stay in the processor's cache).
    SharedCubes* cubes_ = nullptr;
    std::unique_ptr<SharedCubes> own_;
    size_t tableBytes_;
    std::unordered_map<uint32_t, uint32_t> listed_;  // past the tables' bound: each cube's list
    std::vector<uint8_t> candidates_;  // per cube: how many, then their indices
    std::vector<uint32_t> reach_;      // beside each: its least distance to the cube
    std::vector<int32_t> errors_;
};
