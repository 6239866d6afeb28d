#include "nearest_colour.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Cubes of 64, 8 and 4 levels a side: 4 x 4 x 4, 32 x 32 x 32 and
// 64 x 64 x 64 of them (Find in the header knows the last).
constexpr int kCubeBits[3] = {6, 3, 2};

uint32_t CubeOf(int bits, uint8_t r, uint8_t g, uint8_t b) {
    const int sideBits = 8 - bits;
    return uint32_t(r >> bits) << (2 * sideBits) | uint32_t(g >> bits) << sideBits | uint32_t(b >> bits);
}

}  // namespace

uint8_t NearestByScan(const quorbenc::Palette& palette, uint32_t count, uint8_t r, uint8_t g, uint8_t b) {
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t d = ColourDistance(int(palette[3 * k]) - r, int(palette[3 * k + 1]) - g,
                                          int(palette[3 * k + 2]) - b);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return uint8_t(best);
}

SharedCubes::SharedCubes(size_t tableBytes)
    : slots(new std::atomic<uint16_t>[size_t(1) << (3 * (8 - kCubeBits[2]))]),
      tables(new uint8_t[tableBytes]),
      tableCount(uint32_t(std::min<size_t>(tableBytes / 64, kListed - kFirstTable))) {
    for (size_t i = 0; i < size_t(1) << (3 * (8 - kCubeBits[2])); ++i) slots[i].store(kUnknown, std::memory_order_relaxed);
}

void NearestColour::SetPalette(const quorbenc::Palette& palette, uint32_t count, SharedCubes* shared) {
    count_ = std::max<uint32_t>(1, std::min<uint32_t>(count, 256));
    for (uint32_t k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c) colour_[k][c] = palette[3 * k + c];
    for (int size = 0; size < 2; ++size) listStart_[size].assign(size_t(1) << (3 * (8 - kCubeBits[size])), -1);
    if (shared) {
        own_.reset();
        cubes_ = shared;
    } else {
        own_ = std::make_unique<SharedCubes>(tableBytes_);
        cubes_ = own_.get();
    }
    listed_.clear();
    candidates_.clear();
    reach_.clear();
}

// An entry can be nearest somewhere in a box only if its least distance to
// the box is within the greatest distance of the entry that is nearest at
// worst. Appends how many, then which of the n entries `from` lists.
void NearestColour::AppendCandidates(const int low[3], int side, const uint8_t* from, uint32_t n) {
    uint32_t nearest[256], bound = UINT32_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        int nearGap[3], farGap[3];
        for (int c = 0; c < 3; ++c) {
            const int v = colour_[from[i]][c], lo = low[c], hi = low[c] + side - 1;
            nearGap[c] = v < lo ? lo - v : v > hi ? v - hi : 0;
            farGap[c] = std::max(std::abs(v - lo), std::abs(v - hi));
        }
        nearest[i] = ColourDistance(nearGap[0], nearGap[1], nearGap[2]);
        bound = std::min(bound, ColourDistance(farGap[0], farGap[1], farGap[2]));
    }
    // Nearest to the box first, so that a search can stop at the first
    // entry that cannot come nearer than the best found.
    std::pair<uint32_t, uint8_t> kept[256];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (nearest[i] <= bound) kept[count++] = {nearest[i], from[i]};
    }
    std::sort(kept, kept + count);
    candidates_.push_back(uint8_t(count));  // 256 wraps to 0
    reach_.push_back(0);
    for (uint32_t i = 0; i < count; ++i) {
        candidates_.push_back(kept[i].second);
        reach_.push_back(kept[i].first);
    }
}

// A cube's list is drawn from the list of the larger cube around it (an
// entry that can be nearest in the small one can be in the large one), so
// that each looks at a few dozen entries instead of all of them.
uint32_t NearestColour::ListOf(int size, uint8_t r, uint8_t g, uint8_t b) {
    int32_t& start = listStart_[size][CubeOf(kCubeBits[size], r, g, b)];
    if (start < 0) start = int32_t(AppendList(size, r, g, b));
    return uint32_t(start);
}

uint32_t NearestColour::AppendList(int size, uint8_t r, uint8_t g, uint8_t b) {
    const int bits = kCubeBits[size];
    uint8_t from[256];
    uint32_t n = count_;
    if (size == 0) {
        for (uint32_t k = 0; k < 256; ++k) from[k] = uint8_t(k);
    } else {
        // The larger list is copied first, as appending may move it.
        const uint32_t largerStart = ListOf(size - 1, r, g, b);
        const uint8_t* larger = candidates_.data() + largerStart;
        n = larger[0] ? larger[0] : 256;  // 256 candidates wrap to 0
        std::copy(larger + 1, larger + 1 + n, from);
    }
    const int low[3] = {r >> bits << bits, g >> bits << bits, b >> bits << bits};
    const uint32_t start = uint32_t(candidates_.size());
    AppendCandidates(low, 1 << bits, from, n);
    return start;
}

uint8_t NearestColour::FindSlowly(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t cube = CubeOf(kCubeBits[2], r, g, b);
    std::atomic<uint16_t>& slot = cubes_->slots[cube];
    const uint16_t known = slot.load(std::memory_order_acquire);
    if (known == kListed) {
        // Each thread keeps its own lists of these.
        const auto found = listed_.find(cube);
        return SearchList(found != listed_.end() ? found->second : (listed_[cube] = AppendList(2, r, g, b)), r, g, b);
    }
    // Made since the caller looked.
    if (known != kUnknown) return Find(r, g, b);
    // The cube's first colour: its list, then what stands for it.
    const uint32_t start = AppendList(2, r, g, b);
    const uint8_t* list = candidates_.data() + start;
    uint16_t made = list[1];  // when it is the only entry
    if (list[0] != 1) {
        const uint32_t table = cubes_->tablesTaken.fetch_add(1, std::memory_order_relaxed);
        if (table < cubes_->tableCount) {
            made = uint16_t(kFirstTable + table);
            uint8_t* answers = cubes_->tables.get() + 64 * size_t(table);
            const uint8_t low[3] = {uint8_t(r & ~3u), uint8_t(g & ~3u), uint8_t(b & ~3u)};
            for (uint32_t k = 0; k < 64; ++k)
                answers[k] = SearchList(start, uint8_t(low[0] + (k >> 4)), uint8_t(low[1] + ((k >> 2) & 3)),
                                        uint8_t(low[2] + (k & 3)));
        } else {
            made = kListed;
            listed_[cube] = start;
        }
    }
    // When another thread was first its answer stands, the same as ours.
    uint16_t expected = kUnknown;
    slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire);
    // Only a listed cube needs its list kept.
    if (made != kListed) {
        candidates_.resize(start);
        reach_.resize(start);
    }
    return made == kListed ? SearchList(start, r, g, b) : Find(r, g, b);
}

uint8_t NearestColour::SearchList(uint32_t start, uint8_t r, uint8_t g, uint8_t b) const {
    const uint8_t* list = candidates_.data() + start;
    const uint32_t* reach = reach_.data() + start;
    const uint32_t n = list[0] ? list[0] : 256;  // 256 candidates wrap to 0
    uint32_t best = list[1], bestDistance = UINT32_MAX;
    for (uint32_t i = 1; i <= n && reach[i] <= bestDistance; ++i) {
        const int32_t* e = colour_[list[i]];
        const uint32_t d = ColourDistance(e[0] - r, e[1] - g, e[2] - b);
        if (d < bestDistance || (d == bestDistance && list[i] < best)) {
            bestDistance = d;
            best = list[i];
        }
    }
    return uint8_t(best);
}

void NearestColour::Map(const uint8_t* rgb, size_t pixels, uint8_t* indices) {
    // The cubes' slots are fetched for a stretch of pixels first, then
    // answered, so that the processor waits for many fetches at once
    // rather than one after another.
    constexpr size_t kStretch = 256;
    uint16_t known[kStretch];
    for (size_t start = 0; start < pixels; start += kStretch) {
        const size_t n = std::min(kStretch, pixels - start);
        const uint8_t* pixel = rgb + 3 * start;
        for (size_t i = 0; i < n; ++i, pixel += 3) known[i] = cubes_->slots[SmallCube(pixel[0], pixel[1], pixel[2])].load(std::memory_order_acquire);
        pixel = rgb + 3 * start;
        for (size_t i = 0; i < n; ++i, pixel += 3) {
            // Runs of one colour are common.
            const size_t p = start + i;
            indices[p] = p > 0 && std::memcmp(pixel, pixel - 3, 3) == 0 ? indices[p - 1]
                                                                       : Answer(known[i], pixel[0], pixel[1], pixel[2]);
        }
    }
}

void NearestColour::Dither(const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* indices) {
    // Errors of this row and the next, in sixteenths, with a column of room
    // on either side.
    const size_t rowLength = 3 * (size_t(width) + 2);
    errors_.assign(2 * rowLength, 0);
    int32_t* here = errors_.data();
    int32_t* below = errors_.data() + rowLength;
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(below, below + rowLength, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = rgb + 3 * (size_t(y) * width + x);
            int32_t* e = here + 3 * (x + 1);
            int v[3];
            for (int c = 0; c < 3; ++c) v[c] = std::clamp(int(p[c]) + (e[c] + (e[c] >= 0 ? 8 : -8)) / 16, 0, 255);
            const uint8_t k = Find(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
            indices[size_t(y) * width + x] = k;
            for (int c = 0; c < 3; ++c) {
                const int error = v[c] - colour_[k][c];
                e[3 + c] += 7 * error;
                below[3 * x + c] += 3 * error;
                below[3 * (x + 1) + c] += 5 * error;
                below[3 * (x + 2) + c] += error;
            }
        }
        std::swap(here, below);
    }
}
