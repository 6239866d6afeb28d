// The open flags: caller's memory and file handle, the frame-rate override,
// the read speed, height scaling, tracks and the flags that pass through.
#include <cstring>
#include <memory>

#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::ContainerTest;
using testsupport::DebugLines;
using testsupport::FileReads;

// Small by default, so that tests which are not about buffering get a file of three 64-byte
// records.
QuorbFile SmallFile(uint32_t frames = 3, uint32_t size = 64) {
    QuorbFile file;
    for (uint32_t i = 0; i < frames; ++i) file.Frames.push_back(VideoFrame(size, static_cast<uint8_t>(i)));
    return file;
}

TEST_F(ContainerTest, CallersMemoryBecomesTheHandle) {
    auto block = std::make_unique<Quorb>();
    std::string path = Write(SmallFile());
    std::memcpy(block.get(), path.c_str(), path.size() + 1);  // the path is read before the block is zeroed
    Quorb* handle = QuorbOpen(block.get(), QUORB_OPEN_CALLER_MEMORY, 0xFFFFFFFFu);
    ASSERT_EQ(handle, block.get());
    EXPECT_EQ(handle->Magic, QUORB_MAGIC);
    // For three frames, 5 * 3 covers the size and type tables and 4 the tree block. The record
    // buffer counts with 8 bytes beyond its stated size.
    EXPECT_EQ(handle->MemoryInUse, sizeof(Quorb) + handle->RecordBufferSize + 8 + 5 * 3 + 4 + 53352 + 64)
        << "the record counts although the caller supplied it";
    EXPECT_NE(handle->OpenFlags & QUORB_OPEN_CALLER_MEMORY, 0u);
    QuorbClose(handle);  // must not free the block
    Quorb zero{};
    // memcmp also compares padding bytes, which the braces alone may leave unset.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(block.get(), &zero, sizeof zero), 0) << "the close zeroes the record";
}

TEST_F(ContainerTest, VideoInsideAHolderFileThroughTheCallersHandle) {
    QuorbFile file;
    // The offset lies 1024 bytes past a multiple of 4096, so the video's own offsets and the
    // file's block boundaries do not agree. With 2048 bytes of header and tables the records start
    // at 97280, 1024 short of the boundary at 98304.
    file.HolderOffset = 95232;
    // The first record starts 2048 bytes into the video.
    file.TreeBlock.assign(2048 - QUORB_HEADER_SIZE - 5 * 40, 0);
    // The sizes grow by 4 per frame, so a record is found only by adding up the sizes before it,
    // not by multiplying.
    for (uint32_t i = 0; i < 40; ++i) file.Frames.push_back(VideoFrame(1000 + 4 * i, static_cast<uint8_t>(i)));
    ASSERT_EQ(file.HeaderAndTables(), 2048u);
    FileHandle caller = FileOpenForReading(Write(file).c_str());
    ASSERT_NE(caller, kInvalidFile);
    // The open takes the handle's current position as the start of the video, so the handle has to
    // stand on the header beforehand.
    FileSeek(caller, 95232, SeekFrom::Begin);
    // Clears the log so that index 0 below is the first read of the open.
    FileReads().clear();

    Quorb* handle = QuorbOpen(reinterpret_cast<void*>(caller), QUORB_OPEN_FILE_HANDLE, 8192);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(DebugLines().front(), "QuorbOpen - file handle: " + std::to_string(caller) + "\r\n");
    EXPECT_EQ(handle->DataStart, 95232u + 2048u);
    EXPECT_EQ(handle->File, caller);
    // Header, sizes, types, tree block, then the alignment read to 98304.
    ASSERT_GE(FileReads().size(), 5u);
    EXPECT_EQ(FileReads()[0].Position, 95232u);
    EXPECT_EQ(FileReads()[4].Position, 97280u);
    EXPECT_EQ(FileReads()[4].Count, 1024u);
    for (size_t i = 5; i < FileReads().size(); ++i) EXPECT_EQ(FileReads()[i].Position % 4096, 0u);

    const Bytes built = file.Build();
    const uint8_t* record0 = built.data() + 95232 + 2048;
    EXPECT_EQ(std::memcmp(handle->Record, record0, handle->RecordSize), 0);
    // SeekFrame takes its target from FrameNumber, so the number has to be set before the call.
    handle->FrameNumber = 5;
    SeekFrame(handle);
    // Five records come before frame 5: 5000 + 4 * 10 = 5040 bytes. Frame 5 itself is 1020 bytes
    // long.
    uint32_t offset = 0;
    for (int i = 0; i < 5; ++i) offset += 1000 + 4 * i;
    EXPECT_EQ(std::memcmp(handle->Record, record0 + offset, 1020), 0);
    // After the open's alignment read, each read starts on a block or, after
    // the seek, ends on one.
    for (size_t i = 5; i < FileReads().size(); ++i) {
        const auto& read = FileReads()[i];
        EXPECT_TRUE(read.Position % 4096 == 0 || (read.Position + read.Count) % 4096 == 0) << read.Position;
    }

    QuorbClose(handle);
    EXPECT_EQ(FileSeek(caller, 0, SeekFrom::Begin), 0u) << "the caller's handle stays open";
    FileClose(caller);
}

TEST_F(ContainerTest, CallersMemoryHoldingTheCallersHandle) {
    FileHandle caller = FileOpenForReading(Write(SmallFile()).c_str());
    auto block = std::make_unique<Quorb>();
    // The handle is passed as a 32-bit value at the front of the block, which the open then takes
    // over as its record.
    int32_t value = static_cast<int32_t>(caller);
    std::memcpy(block.get(), &value, sizeof value);
    Quorb* handle = QuorbOpen(block.get(), QUORB_OPEN_CALLER_MEMORY | QUORB_OPEN_FILE_HANDLE, 0xFFFFFFFFu);
    ASSERT_EQ(handle, block.get());
    EXPECT_EQ(handle->File, kInvalidFile) << "preloaded";
    QuorbClose(handle);
    // Header, tables, tree block and three records add up to the whole file, so the position is at
    // its end. A closed handle could not report it.
    EXPECT_EQ(FileSeek(caller, 0, SeekFrom::Current), QUORB_HEADER_SIZE + 5 * 3 + 4 + 3 * 64u)
        << "preloading leaves the caller's handle open";
    FileClose(caller);
}

TEST_F(ContainerTest, FrameRateOverride) {
    // The setting and the file use different scales for positive values. A setting of 15 means
    // frames per second and is stored as -(100000 / 15) = -6666, while 100 in the file means
    // milliseconds per frame. Negative values count units of 10 microseconds in both. FrameTime is
    // in those units too, so 100 ms becomes 10000.
    struct Case {
        int32_t setting;
        uint32_t flags;
        int32_t frameRate;
        uint32_t frameTime;
    } cases[] = {
        {15, QUORB_OPEN_FRAME_RATE_OVERRIDE, -6666, 6666},
        {0, QUORB_OPEN_FRAME_RATE_OVERRIDE, 0, 0},
        {-1500, QUORB_OPEN_FRAME_RATE_OVERRIDE, -1500, 1500},
        {25, 0, 100, 10000},  // not asked for: the file's rate
    };
    QuorbFile file = SmallFile();
    file.FrameRate = 100;
    std::string path = Write(file);
    for (const Case& c : cases) {
        QuorbSetFrameRate(c.setting);
        Quorb* handle = OpenPath(path, c.flags);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->FrameRate, c.frameRate) << c.setting;
        EXPECT_EQ(handle->FrameTime, c.frameTime) << c.setting;
    }
    // The setting belongs to the library and not to a handle, so it is put back for the tests that
    // follow.
    QuorbSetFrameRate(0);
}

TEST_F(ContainerTest, ReadSpeedOnlyWhenAsked) {
    std::string path = Write(SmallFile());
    // The speed is in bytes per second, so BytesRead / 1000 below is a time in milliseconds.
    QuorbSetReadSpeed(1000000);
    Quorb* slow = OpenPath(path, QUORB_OPEN_READ_SPEED);
    Quorb* fast = OpenPath(path, 0);
    // Resetting after both opens also shows that a handle keeps the speed it was opened with.
    QuorbSetReadSpeed(0);
    ASSERT_TRUE(slow && fast);
    EXPECT_EQ(slow->ReadSpeed, 1000000u);
    EXPECT_EQ(fast->ReadSpeed, 0u);
    // The reads of the open are paced: the clock moved on by at least the
    // bytes read at a million per second.
    EXPECT_GE(slow->OpenReadTime, slow->BytesRead / 1000);
    EXPECT_GT(slow->ReadTime, fast->ReadTime);
    EXPECT_EQ(slow->BytesRead, fast->BytesRead);
}

TEST_F(ContainerTest, HeightScaling) {
    // Without a request the file's own scaling bit applies, unless both bits are set, in which
    // case they stay in Flags but the height is left at 16. A request replaces the file's bits and
    // leaves others such as 0x10 alone. One scaling in effect doubles the height to 32.
    struct Case {
        uint32_t fileFlags, openFlags;
        uint32_t flags, openScaling, height;
    } cases[] = {
        {0, 0, 0, 0, 16},
        {QUORB_FLAG_INTERLACE, 0, QUORB_FLAG_INTERLACE, QUORB_OPEN_SCALING_INTERLACE, 32},
        {QUORB_FLAG_DOUBLE, 0, QUORB_FLAG_DOUBLE, QUORB_OPEN_SCALING_DOUBLE, 32},
        {QUORB_FLAG_DOUBLE | QUORB_FLAG_INTERLACE, 0, 6, 0, 16},  // both: neither applies
        {QUORB_FLAG_DOUBLE, QUORB_OPEN_SCALING_NONE, 0, 0, 16},
        {QUORB_FLAG_DOUBLE, QUORB_OPEN_SCALING_INTERLACE, QUORB_FLAG_INTERLACE, QUORB_OPEN_SCALING_INTERLACE, 32},
        {0, QUORB_OPEN_SCALING_DOUBLE, QUORB_FLAG_DOUBLE, QUORB_OPEN_SCALING_DOUBLE, 32},
        {0x10 | QUORB_FLAG_INTERLACE, QUORB_OPEN_SCALING_DOUBLE, 0x10 | QUORB_FLAG_DOUBLE, QUORB_OPEN_SCALING_DOUBLE, 32},
    };
    for (const Case& c : cases) {
        QuorbFile file = SmallFile();
        file.Flags = c.fileFlags;
        Quorb* handle = Open(file, c.openFlags);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->Flags, c.flags) << c.fileFlags << " " << c.openFlags;
        EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_SCALING_MASK, c.openScaling) << c.fileFlags << " " << c.openFlags;
        EXPECT_EQ(handle->Height, c.height) << c.fileFlags << " " << c.openFlags;
    }
}

TEST_F(ContainerTest, OtherFlagsPassThroughAndAbsentTracksAreLeftOut) {
    QuorbFile file = SmallFile();
    file.AudioRate[1] = 22050;  // no bit 30: absent
    // Bits 14 and 19 ask for tracks that this file does not have, so they have to be gone from the
    // handle's flags.
    uint32_t flags = 0x20 | 0x40 | QUORB_OPEN_NEVER_SKIP | 0x80000000u | (1u << 14) | (1u << 19);
    Quorb* handle = Open(file, flags);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_TRACK_MASK, 0u);
    // The preload bit is masked out because the open sets it itself for a preloaded file, and this
    // check concerns the caller's bits.
    EXPECT_EQ(handle->OpenFlags & ~QUORB_OPEN_PRELOAD, 0x20u | 0x40u | QUORB_OPEN_NEVER_SKIP | 0x80000000u);
    EXPECT_EQ(handle->MasterTrack, -1);
}

TEST_F(ContainerTest, OpenAndCloseWriteTheirLines) {
    std::string path = Write(SmallFile());
    Quorb* handle = QuorbOpen(path.c_str(), 0, 0);
    ASSERT_NE(handle, nullptr);
    // The address is turned into text while the handle is still valid, since the close releases
    // the record.
    std::string address = std::to_string(reinterpret_cast<uintptr_t>(handle));
    QuorbClose(handle);
    // Closing null is accepted and writes nothing, so the count stays at three.
    QuorbClose(nullptr);
    ASSERT_EQ(DebugLines().size(), 3u);
    EXPECT_EQ(DebugLines()[0], "QuorbOpen - file: " + path + "\r\n");
    EXPECT_EQ(DebugLines()[1], "QuorbOpen returned: " + address + "\r\n");
    EXPECT_EQ(DebugLines()[2], "QuorbClose: " + address + "\r\n");
}

TEST_F(ContainerTest, OpenTimesAndTheFillFlag) {
    // 40000 bytes of records do not fit in a 16384-byte ring, so both opens stream and differ in
    // the fill flag alone.
    QuorbFile file = SmallFile(40, 1000);
    std::string path = Write(file);
    Quorb* plain = OpenPath(path, 0, 16384);
    Quorb* filled = OpenPath(path, QUORB_OPEN_FILL_RING, 16384);
    ASSERT_TRUE(plain && filled);
    EXPECT_EQ(plain->OpenFlags & QUORB_OPEN_PRELOAD, 0u);
    EXPECT_GT(plain->OpenTime, 0u);
    EXPECT_EQ(plain->OpenReadTime, plain->ReadTime);
    // The fill reads until fewer than 4096 bytes of room are left.
    EXPECT_GT(filled->RingFill, 16384u - 4096u);
    EXPECT_EQ(filled->BackgroundBytes, 0u) << "moved into the foreground totals";
    EXPECT_EQ(filled->BackgroundTime, 0u);
    // Both opens read the same header and tables, so the difference is the ring's peak less what
    // the plain open already had in its ring.
    EXPECT_EQ(filled->BytesRead, plain->BytesRead + filled->RingPeak - plain->RingFill);
    EXPECT_EQ(filled->OpenReadTime, filled->ReadTime);
    // The record, the tables and tree block for 40 frames, the trees, the ring with 4096 extra
    // bytes, and a record buffer for the largest record plus 8.
    uint32_t memory = sizeof(Quorb) + (5 * 40 + 4) + (53352 + 64) + (16384 + 4096) + (1000 + 8);
    EXPECT_EQ(filled->MemoryInUse, memory) << "the tree scratch is no longer counted";
    // A peak equal to the final total means that the scratch, while it existed, never pushed the
    // sum above it.
    EXPECT_EQ(filled->MemoryPeak, memory);
}

}  // namespace
