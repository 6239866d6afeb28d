// Foreground and background reads through the ring, on a plain file of
// bytes whose values tell their position.
#include <cstring>
#include <memory>

#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::ContainerTest;
using testsupport::FileReads;

constexpr uint32_t kFileBytes = 100000;

// The multiplier alone would repeat every 256 bytes and make all 4096-byte blocks alike. Adding
// the position's higher bits tells them apart: position 0 gives 0, 4096 gives 16 and 8192 gives
// 32. The pattern repeats after 65536 bytes, so an error of exactly that distance would go
// unnoticed.
uint8_t ByteAt(uint32_t position) { return static_cast<uint8_t>(position * 7 + (position >> 8)); }

Bytes PositionBytes(uint32_t count) {
    Bytes bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = ByteAt(i);
    return bytes;
}

// A handle with only a file and a ring, as the open leaves a streaming one.
class RingTest : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        handle_ = std::make_unique<Quorb>();
        std::memset(handle_.get(), 0, sizeof(Quorb));
        handle_->File = FileOpenForReading(Write(PositionBytes(kFileBytes)).c_str());
        ASSERT_NE(handle_->File, kInvalidFile);
        handle_->Frames = 10;
        // The 4096 bytes beyond the nominal ring take the rest of a block that starts just before
        // RingEnd, so that block can be read in one piece.
        ring_ = static_cast<uint8_t*>(AlignedAlloc(kRing + 4096));
        handle_->RingBase = handle_->RingRead = handle_->RingWrite = ring_;
        handle_->RingEnd = ring_ + kRing;
        handle_->RingSize = kRing;
    }
    // The handle was not made by QuorbOpen and is not in handles_, so its file and ring are
    // released here. The file is closed before the base class removes it from disk.
    void TearDown() override {
        FileClose(handle_->File);
        AlignedFree(ring_);
        ContainerTest::TearDown();
    }
    // A fresh handle and file for the next case of a table.
    void Reset() {
        TearDown();
        SetUp();
    }
    void ExpectDelivered(const Bytes& buffer, uint32_t from, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(buffer[i], ByteAt(from + i)) << "byte " << i;
    }

    static constexpr uint32_t kRing = 8192;
    std::unique_ptr<Quorb> handle_;
    uint8_t* ring_ = nullptr;
};

// Whole blocks before the last part of a request go straight to the caller's buffer, and the rest
// comes from one block read into the ring. For 10000 bytes that is 8192 direct, then 1808 out of a
// 4096-byte block, which leaves 2288. A request of exactly 4096 has no direct part.
TEST_F(RingTest, LargeRequestsReadStraightThenThroughTheRing) {
    struct Case {
        uint32_t count, direct, handedFromRing, leftInRing;
    } cases[] = {{10000, 8192, 1808, 2288}, {20000, 16384, 3616, 480}, {4096, 0, 4096, 0}, {100, 0, 100, 3996}};
    for (const Case& c : cases) {
        Reset();
        FileReads().clear();
        Bytes buffer(c.count);
        EXPECT_EQ(ReadData(handle_.get(), buffer.data(), c.count), c.count);
        ExpectDelivered(buffer, 0, c.count);
        std::vector<testsupport::FileRead> expected;
        if (c.direct) {
            expected.push_back({0, c.direct});
        }
        expected.push_back({c.direct, 4096});
        ASSERT_EQ(FileReads().size(), expected.size()) << c.count;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(FileReads()[i].Position, expected[i].Position) << c.count;
            EXPECT_EQ(FileReads()[i].Count, expected[i].Count) << c.count;
        }
        EXPECT_EQ(handle_->RingFill, c.leftInRing) << c.count;
        EXPECT_EQ(handle_->RingRead, ring_ + c.handedFromRing) << c.count;
        EXPECT_EQ(handle_->ReadPosition, c.count);
        // BytesRead counts what came from the file, ReadPosition what was handed out. They differ
        // by what is left in the ring: 12288 against 10000 in the first case.
        EXPECT_EQ(handle_->BytesRead, c.direct + 4096);
        EXPECT_EQ(handle_->ReadError, 0u);
    }
}

TEST_F(RingTest, ReadsContinueFromTheRingAndStayOnBlocks) {
    Bytes buffer(30000);
    uint32_t position = 0;
    for (uint32_t count : {100u, 5000u, 3u, 12000u, 4096u, 7000u}) {
        ASSERT_EQ(ReadData(handle_.get(), buffer.data(), count), count);
        ExpectDelivered(buffer, position, count);
        position += count;
        EXPECT_EQ(handle_->ReadPosition, position);
        if (count == 3) BackgroundRead(handle_.get());
    }
    for (const auto& read : FileReads()) {
        EXPECT_EQ(read.Position % 4096, 0u);
        EXPECT_EQ(read.Count % 4096, 0u);
    }
}

TEST_F(RingTest, BackgroundReadsFillTheRingAndUseTheSpareArea) {
    // Write position 1024 short of the nominal end.
    handle_->RingWrite = ring_ + kRing - 1024;
    // Equal read and write positions with RingFill at 0 mean an empty ring, here starting at
    // offset 7168. A block of 4096 then ends at 11264, which is 3072 past the nominal 8192.
    handle_->RingRead = ring_ + kRing - 1024;
    FileSeek(handle_->File, 40960, SeekFrom::Begin);
    handle_->ReadPosition = 40960;
    EXPECT_EQ(BackgroundRead(handle_.get()), 4096u);
    EXPECT_EQ(handle_->RingEnd, ring_ + kRing + 3072) << "the block ends 3072 bytes into the spare area";
    EXPECT_EQ(handle_->RingWrite, ring_);
    EXPECT_EQ(handle_->RingFill, 4096u);
    EXPECT_EQ(handle_->RingPeak, 4096u);
    EXPECT_EQ(handle_->BackgroundBytes, 4096u);
    EXPECT_EQ(BackgroundRead(handle_.get()), 4096u);

    Bytes buffer(8192);
    ASSERT_EQ(ReadData(handle_.get(), buffer.data(), 8192), 8192u);
    ExpectDelivered(buffer, 40960, 8192);
    EXPECT_EQ(handle_->RingEnd, ring_ + kRing) << "the pass ends and the ring is nominal again";
    EXPECT_EQ(FileReads().size(), 2u) << "both blocks came from the ring";
}

TEST_F(RingTest, BackgroundReadNeedsAFullBlockOfRoom) {
    // A fill of 4097 leaves 4095 bytes free, one too few for a block; the next fill of 4096 leaves
    // exactly enough.
    handle_->RingFill = kRing - 4095;
    EXPECT_EQ(BackgroundRead(handle_.get()), 0u);
    handle_->RingFill = kRing - 4096;
    handle_->RingWrite = ring_;
    EXPECT_EQ(BackgroundRead(handle_.get()), 4096u);
    handle_->RingFill = 0;
    handle_->FrameNumber = handle_->Frames;
    EXPECT_EQ(BackgroundRead(handle_.get()), 0u) << "nothing is read past the last frame";
    EXPECT_EQ(FileReads().size(), 1u);
}

// The test clock moves one step at each reading, so the wait ends after about 41 readings and
// takes no real time: 4096 * 1000 / 100000 = 40.96.
TEST_F(RingTest, ReadSpeedIsABusyWaitOnTheClock) {
    handle_->ReadSpeed = 100000;  // 4096 bytes take at least 40 ms
    EXPECT_EQ(BackgroundRead(handle_.get()), 4096u);
    EXPECT_GE(handle_->BackgroundTime, 40u);
    EXPECT_LE(handle_->BackgroundTime, 42u);

    Bytes buffer(20000);
    ReadData(handle_.get(), buffer.data(), 20000);  // 4096 from the ring, 12288 direct, 4096 tail
    EXPECT_GE(handle_->ReadTime, 163u) << "16384 file bytes at 100000 per second";
    EXPECT_LE(handle_->ReadTime, 166u);
    // The 4096 bytes read in the background are left out of this count.
    EXPECT_EQ(handle_->BytesRead, 16384u);
}

TEST_F(RingTest, ShortReadsThroughTheRingSetReadError) {
    struct Case {
        uint32_t from, count;
    } cases[] = {
        {kFileBytes - 10000, 20000},  // a short direct block
        {kFileBytes - 5000, 8000},    // a direct block, then a short tail
        {kFileBytes - 100, 4096},     // a short tail block
        {kFileBytes - 20000, 16384},  // complete
    };
    for (const Case& c : cases) {
        Reset();
        // Rounding down keeps file reads on block boundaries. In the second case 95000 becomes
        // 94208, so 5792 bytes remain: a direct 4096 and a tail of 1696.
        uint32_t start = c.from & ~4095u;
        FileSeek(handle_->File, static_cast<int32_t>(start), SeekFrom::Begin);
        handle_->ReadPosition = start;
        Bytes buffer(c.count, 0xAB);
        uint32_t got = ReadData(handle_.get(), buffer.data(), c.count);
        bool complete = start + c.count <= kFileBytes;
        EXPECT_EQ(handle_->ReadError, complete ? 0u : 1u) << c.from;
        if (complete) {
            EXPECT_EQ(got, c.count);
        } else {
            EXPECT_LT(got, c.count);
        }
        ExpectDelivered(buffer, start, got);
        for (uint32_t i = got; i < c.count; ++i) ASSERT_EQ(buffer[i], 0xAB) << "undelivered bytes stay";
    }
}

TEST_F(RingTest, SeekThatEmptiesTheRingAtTheEndOfAPass) {
    // Frame 0 takes 8192 bytes and frame 1 none, so frames 1 and 2 both start at 8192, right after
    // the two blocks read below.
    uint32_t sizes[10] = {8192, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    handle_->FrameSizes = sizes;
    Bytes record(200);
    handle_->RecordBuffer = record.data();
    handle_->RecordBufferSize = 100;
    handle_->FrameNumber = 1;
    ASSERT_EQ(BackgroundRead(handle_.get()), 4096u);
    ASSERT_EQ(BackgroundRead(handle_.get()), 4096u);
    ASSERT_EQ(handle_->RingWrite, handle_->RingEnd) << "the second block ends exactly at the nominal end";
    Bytes buffer(4096);
    ReadData(handle_.get(), buffer.data(), 4096);

    SeekFrame(handle_.get());  // frame 1 starts at 8192: the rest of the ring is skipped
    EXPECT_EQ(handle_->RingFill, 0u);
    EXPECT_EQ(handle_->ReadPosition, 8192u);
    // The seek has emptied a ring whose write position stood at its end. The new block and the
    // record read after it must agree on where the ring goes on, or the record would hold stale
    // bytes.
    BackgroundRead(handle_.get());
    handle_->FrameNumber = 2;
    ReadFrameRecord(handle_.get());
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(record[i], ByteAt(8192 + i)) << i;
}

TEST_F(RingTest, WithoutARingReadsArePlain) {
    // A null RingBase makes ReadData go to the file directly; the request is 50 bytes longer than
    // the file.
    handle_->RingBase = nullptr;
    Bytes buffer(kFileBytes + 50);
    EXPECT_EQ(ReadData(handle_.get(), buffer.data(), kFileBytes + 50), kFileBytes);
    EXPECT_EQ(handle_->ReadError, 0u) << "a short plain read is not flagged";
    EXPECT_EQ(handle_->BytesRead, kFileBytes);
    EXPECT_EQ(handle_->ReadPosition, 0u);
    handle_->RingBase = ring_;
}

}  // namespace
