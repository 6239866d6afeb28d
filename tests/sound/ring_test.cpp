// Taking bytes out of a ring and writing silence into it.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sound/sound_driver.h"

namespace {

struct CopyCase {
    uint32_t Read;       // offset of the read position
    uint32_t Count;
    uint32_t NewRead;    // offset of the returned read position
    uint32_t FirstByte;  // ring offset of the first byte copied
};

TEST(CopyFromRing, TakesBytesAndWrapsAtTheEnd) {
    std::vector<uint8_t> ring(64);
    std::iota(ring.begin(), ring.end(), 0);
    uint8_t* start = ring.data();
    uint8_t* end = start + ring.size();
    const CopyCase cases[] = {
        {0, 10, 10, 0},    // plain
        {60, 4, 0, 60},    // exactly to the end: continues at the start
        {60, 10, 6, 60},   // across the end
        {64, 5, 5, 0},     // read position at the end: starts at the start
        {64, 0, 0, 0},     // nothing wanted at the end still moves to the start
        {20, 0, 20, 20},   // nothing wanted
    };
    for (const CopyCase& c : cases) {
        std::vector<uint8_t> out(c.Count + 1, 0xEE);
        uint8_t* read = CopyFromRing(out.data(), start + c.Read, start, end, c.Count);
        EXPECT_EQ(read - start, c.NewRead) << c.Read << "+" << c.Count;
        for (uint32_t i = 0; i < c.Count; ++i)
            EXPECT_EQ(out[i], (c.FirstByte + i) % 64) << c.Read << "+" << c.Count << " @" << i;
        EXPECT_EQ(out[c.Count], 0xEE);  // nothing past the count
    }
}

TEST(FillRingWithSilence, WrapsAndReturnsTheNewWritePosition) {
    std::vector<uint8_t> ring(32, 1);
    uint8_t* start = ring.data();
    uint8_t* end = start + ring.size();
    EXPECT_EQ(FillRingWithSilence(start + 28, start, end, 4, 0x80), start);
    EXPECT_EQ(FillRingWithSilence(start + 30, start, end, 6, 0x80), start + 4);
    std::vector<uint8_t> expected(32, 1);
    for (int i : {0, 1, 2, 3, 28, 29, 30, 31}) expected[i] = 0x80;
    EXPECT_EQ(ring, expected);
}

}  // namespace
