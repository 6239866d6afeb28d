/*
 * Checks what QuorbSetDestination works out when a frame is attached to a pixel buffer: where
 * drawing starts, how the pointer moves between rows, blocks and bands, and how large the
 * descriptor is. The same call allocates the descriptor, reuses it, replaces it, and frees it when
 * given a null buffer, and it keeps the handle's memory count in step. Tests therefore end their
 * use of a handle with a null buffer where a descriptor is still attached.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/aligned_memory.h"
#include "frame_fixture.h"

namespace {

// The fields up to the format are inputs; the rest are the values expected in the descriptor and
// the handle.
struct GeometryNumbers {
    const char* name;
    uint32_t width, storedHeight, openFlags;
    int32_t pitch, bufferHeight;
    uint32_t format;
    ptrdiff_t startOffset;
    int32_t rowStep, blockStepBack, bandStepBack, bandStep;
    uint32_t blockRows, decodedHeight, size;
};

// Worked example for the first case: three rows down are 3 * 320 = 960 bytes, and going back up
// and on to the next block takes 4 less, 956. Sixteen-bit pixels take 8 less, 1920 - 8 = 1912.
// Bottom-up turns the row step negative and starts at row 239. The size is 320 * 240 / 256 = 300
// plus 67, rounded down to a multiple of 4, so 364; the colour table adds 512 and gives 876.
TEST(Destination, GeometryOfTheRecord) {
    GeometryNumbers cases[] = {
        {"8-bit top-down", 320, 240, 0, 320, 240, 0, 0, 320, 956, 960, 960, 60, 240, 364},
        {"8-bit bottom-up", 320, 240, 0, 320, 240, QUORB_DEST_BOTTOM_UP, 239 * 320, -320, -964, -960, -1600, 60, 240,
         364},
        {"16-bit 5-6-5", 320, 240, 0, 640, 240, QUORB_DEST_RGB16, 0, 640, 1912, 1920, 1920, 60, 240, 876},
        {"doubled rows", 320, 120, QUORB_OPEN_SCALING_DOUBLE, 320, 240, 0, 0, 320, 2236, 2240, 2240, 30, 120,
         (320 * 120 / 256 + 67) & ~3u},
        {"interlaced", 320, 120, QUORB_OPEN_SCALING_INTERLACE, 320, 240, 0, 0, 640, 1916, 1920, 2240, 30, 120,
         (320 * 120 / 256 + 67) & ~3u},
    };
    for (const GeometryNumbers& c : cases) {
        Quorb handle = MakeHandle(c.width, c.storedHeight, c.openFlags);
        std::vector<uint8_t> buffer(size_t(c.pitch) * c.bufferHeight);
        QuorbSetDestination(&handle, 0, 0, c.pitch, c.bufferHeight, buffer.data(), c.format);
        DestinationDescriptor* d = handle.Destination;
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->kind, 1) << c.name;
        EXPECT_EQ(d->doubledRows, c.openFlags == QUORB_OPEN_SCALING_DOUBLE ? 1 : 0) << c.name;
        EXPECT_EQ(d->formatCode, c.format >> 24) << c.name;
        EXPECT_EQ(d->start - buffer.data(), c.startOffset) << c.name;
        EXPECT_EQ(d->rowStep, c.rowStep) << c.name;
        EXPECT_EQ(d->blockStepBack, c.blockStepBack) << c.name;
        EXPECT_EQ(d->bandStepBack, c.bandStepBack) << c.name;
        EXPECT_EQ(d->bandStep, c.bandStep) << c.name;
        EXPECT_EQ(d->blocksPerRow, c.width / 4) << c.name;
        EXPECT_EQ(d->blockRows, c.blockRows) << c.name;
        EXPECT_EQ(d->decodedHeight, c.decodedHeight) << c.name;
        EXPECT_EQ(handle.DestinationSize, c.size) << c.name;
        EXPECT_EQ(handle.MemoryInUse, c.size) << c.name;
        bool sixteen = (c.format & 0xC0000000u) != 0;
        // The table of 256 two-byte entries takes the last 512 bytes of the record, so it needs no
        // allocation of its own.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(handle.Color16Table),
                  sixteen ? reinterpret_cast<uint8_t*>(d) + c.size - 512 : nullptr)
            << c.name;
        QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
        EXPECT_EQ(handle.Destination, nullptr);
        EXPECT_EQ(handle.MemoryInUse, 0u);
    }
}

TEST(Destination, BottomUpSixteenBitPlacedAtAPosition) {
    Quorb handle = MakeHandle(64, 32);
    std::vector<uint8_t> buffer(200 * 50);
    QuorbSetDestination(&handle, 10, 5, 200, 50, buffer.data(), QUORB_DEST_RGB15 | QUORB_DEST_BOTTOM_UP);
    // Column 10 is 20 bytes in at two bytes a pixel. Bottom-up, row 5 counts from the end of the
    // buffer: 50 - 5 - 1 = 44 rows of 200 bytes, 8820 in all.
    EXPECT_EQ(handle.Destination->start - buffer.data(), 20 + 200 * (50 - 5 - 1));
    EXPECT_EQ(handle.Destination->formatCode, 0x80);
    EXPECT_EQ(handle.DestinationX, 10);
    EXPECT_EQ(handle.DestinationY, 5);
    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
}

TEST(Destination, RecordIsReusedWhenLargeEnoughAndReplacedOtherwise) {
    Quorb handle = MakeHandle(320, 240);
    // Starting at 1000 shows that the record's size is added to the count and later taken off it,
    // not written over it.
    handle.MemoryInUse = 1000;
    std::vector<uint8_t> buffer(640 * 480);
    QuorbSetDestination(&handle, 0, 0, 640, 240, buffer.data(), QUORB_DEST_RGB16);
    DestinationDescriptor* first = handle.Destination;
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 256; ++i) handle.Color16Table[i] = uint16_t(i * 3 + 1);
    EXPECT_EQ(handle.MemoryInUse, 1000u + 876);

    // Smaller (8-bit): same block, size stays the larger one, no table.
    QuorbSetDestination(&handle, 0, 0, 320, 240, buffer.data(), 0);
    EXPECT_EQ(handle.Destination, first);
    // The size must keep telling what was allocated, or the next larger request could not see that
    // the block still fits.
    EXPECT_EQ(handle.DestinationSize, 876u);
    EXPECT_EQ(handle.Color16Table, nullptr);

    // 16-bit again: the table sits at S - 512 of the new S, reused block.
    QuorbSetDestination(&handle, 0, 0, 640, 240, buffer.data(), QUORB_DEST_RGB16);
    uint16_t* table = handle.Color16Table;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(table), reinterpret_cast<uint8_t*>(first) + 876 - 512);

    // Larger frame: a new block, the table's contents move along.
    for (int i = 0; i < 256; ++i) table[i] = uint16_t(i * 5 + 2);
    handle.Width = 640;
    handle.Height = 480;
    std::vector<uint8_t> big(1280 * 480);
    QuorbSetDestination(&handle, 0, 0, 1280, 480, big.data(), QUORB_DEST_RGB16);
    // For 640 by 480 this is 1200 + 67 = 1267, rounded down to 1264, plus 512 for the table: 1776,
    // more than the 876 at hand.
    uint32_t bigSize = ((640 * 480) / 256 + 67) / 4 * 4 + 512;
    EXPECT_EQ(handle.DestinationSize, bigSize);
    EXPECT_EQ(handle.MemoryInUse, 1000u + bigSize);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(handle.Color16Table[i], uint16_t(i * 5 + 2));

    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(handle.MemoryInUse, 1000u);
    // A null buffer without a descriptor does nothing.
    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(handle.MemoryInUse, 1000u);
    QuorbSetDestination(nullptr, 0, 0, 320, 240, buffer.data(), 0);
}

TEST(Destination, FailedAllocationLeavesNoDescriptor) {
    Quorb handle = MakeHandle(32, 32);
    std::vector<uint8_t> buffer(64 * 64);
    QuorbSetDestination(&handle, 0, 0, 32, 32, buffer.data(), 0);
    // The new size has to exceed the old one, 80 bytes against 68, or the record would be reused
    // and no allocation attempted.
    handle.Width = 64;
    handle.Height = 64;
    FailAllocationAfter(0);
    QuorbSetDestination(&handle, 0, 0, 64, 64, buffer.data(), 0);
    // Failing is switched off before the checks, so that it cannot reach later allocations.
    FailAllocationAfter(-1);
    // The old descriptor is gone as well: after a failure the handle has no destination, and its
    // size and table are cleared with it.
    EXPECT_EQ(handle.Destination, nullptr);
    EXPECT_EQ(handle.DestinationSize, 0u);
    EXPECT_EQ(handle.Color16Table, nullptr);
}

}  // namespace
