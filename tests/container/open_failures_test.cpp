// The open's failure paths: what it says and what it gives back.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::ContainerTest;
using testsupport::DebugLines;

// 20 records of 2000 bytes make 40000, far more than the 8192-byte ring these tests ask for, so
// the open has to stream.
QuorbFile StreamingFile() {
    QuorbFile file;
    for (uint32_t i = 0; i < 20; ++i) file.Frames.push_back(VideoFrame(2000, static_cast<uint8_t>(i)));
    return file;
}

#ifndef _WIN32
// The lowest free descriptor: equal before and after when nothing leaked.
FileHandle NextFreeDescriptor(const std::string& path) {
    // POSIX hands out the lowest unused number, so a descriptor left open shifts the result. The
    // probe is closed at once, and its number serves for comparison alone.
    FileHandle probe = FileOpenForReading(path.c_str());
    FileClose(probe);
    return probe;
}
#endif

TEST_F(ContainerTest, NullSourceTouchesNothing) {
    // Starting from zero makes a read of the profile visible, since reading it sets bit 0x1000.
    DebugLevel = 0;
    EXPECT_EQ(QuorbOpen(nullptr, 0, 0), nullptr);
    EXPECT_EQ(DebugLevel, 0u) << "the profile is not read";
    EXPECT_TRUE(DebugLines().empty());
}

TEST_F(ContainerTest, DebugLevelComesFromTheProfileOnce) {
#ifdef _WIN32
    _putenv_s("QUORBEL_DEBUG", "1");
#else
    setenv("QUORBEL_DEBUG", "1", 1);
#endif
    DebugLevel = 0;
    // Write creates an empty file, and the suffix turns its path into one that does not exist.
    std::string missing = Write(Bytes{}) + ".missing";
    EXPECT_EQ(OpenPath(missing), nullptr);
#ifndef _WIN32
    // POSIX reads the profile from the environment; Win32 has its own profile.
    EXPECT_EQ(DebugLevel, 0x1001u);
    EXPECT_TRUE(Logged("Couldn't open the Quorbel file\r\n"));
#else
    EXPECT_EQ(DebugLevel & 0x1000u, 0x1000u);
#endif
    EXPECT_TRUE((DebugLevel & 0x1000) != 0);
    // Bit 0x1000 marks the profile as already read. The environment still says 1, so if the next
    // open read it again, lines would appear.
    DebugLevel = 0x1002;  // debugging off: no lines at all
    DebugLines().clear();
    EXPECT_EQ(OpenPath(missing), nullptr);
    EXPECT_TRUE(DebugLines().empty());
}

TEST_F(ContainerTest, FilesThatAreNotQuorbelFiles) {
    Bytes wrongMagic = StreamingFile().Build();
    // The magic is stored low byte first, so index 3 is its last character. The rest of the file
    // stays valid, leaving the magic as the one reason to refuse it.
    wrongMagic[3] = '3';
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {{"empty", {}}, {"three bytes", {'Q', 'R', 'B'}}, {"QRB3", wrongMagic}};
    for (const Case& c : cases) {
        DebugLines().clear();
        std::string path = Write(c.bytes);
        EXPECT_EQ(OpenPath(path), nullptr) << c.name;
        // The log is cleared for each case, so exactly two lines means the open stopped at the
        // magic and reported nothing further.
        ASSERT_EQ(DebugLines().size(), 2u) << c.name;
        EXPECT_EQ(DebugLines()[0], "QuorbOpen - file: " + path + "\r\n");
        EXPECT_EQ(DebugLines()[1], "Wasn't a Quorbel file\r\n") << c.name;
    }
}

TEST_F(ContainerTest, AllocationFailuresInEveryOrder) {
    std::string path = Write(StreamingFile());
    // Streaming open: record, tables, trees, tree scratch, ring, record buffer.
    const char* lines[] = {"Couldn't allocate Quorb structure\r\n", "Couldn't allocate track table\r\n", nullptr,
                           "Couldn't allocate input buffer\r\n", nullptr, "Couldn't allocate I/O buffer\r\n"};
#ifndef _WIN32
    FileHandle freeBefore = NextFreeDescriptor(path);
#endif
    // skip is the number of allocations let through before one fails, so lines[skip] belongs to
    // the one that fails. A null entry stands for a failure that writes no line.
    for (int32_t skip = 0; skip < 6; ++skip) {
        DebugLines().clear();
        FailAllocationAfter(skip);
        EXPECT_EQ(QuorbOpen(path.c_str(), 0, 8192), nullptr) << skip;
        ASSERT_GE(DebugLines().size(), 1u);
        if (lines[skip]) {
            EXPECT_EQ(DebugLines().back(), lines[skip]) << skip;
        } else {
            // rfind with position 0 tests for a prefix: the last line is still the one announcing
            // the open.
            EXPECT_EQ(DebugLines().back().rfind("QuorbOpen - file: ", 0), 0u) << "no line of its own: " << skip;
        }
#ifndef _WIN32
        // Checked for each skip, because every failure point has to release the file along its own
        // path.
        EXPECT_EQ(NextFreeDescriptor(path), freeBefore) << "the file is closed: " << skip;
#endif
    }
    // Six allocations are enough for success, which confirms that the loop above covered them all.
    FailAllocationAfter(6);
    Quorb* handle = OpenPath(path, 0, 8192);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->RingSize, 8192u);
}

TEST_F(ContainerTest, AllocationFailuresOfAPreloadingOpen) {
    QuorbFile file;
    file.Frames = {VideoFrame(100)};
    std::string path = Write(file);
    // One entry fewer than for streaming, because a preloading open allocates no ring; the last
    // failure is therefore at skip 4.
    const char* lines[] = {"Couldn't allocate Quorb structure\r\n", "Couldn't allocate track table\r\n", nullptr,
                           "Couldn't allocate input buffer\r\n", "Couldn't allocate I/O buffer\r\n"};
    for (int32_t skip = 0; skip < 5; ++skip) {
        DebugLines().clear();
        FailAllocationAfter(skip);
        EXPECT_EQ(QuorbOpen(path.c_str(), 0, 0xFFFFFFFFu), nullptr) << skip;
        if (lines[skip]) {
            EXPECT_EQ(DebugLines().back(), lines[skip]) << skip;
        }
    }
    FailAllocationAfter(5);
    EXPECT_NE(OpenPath(path), nullptr);
}

TEST_F(ContainerTest, CallersMemoryKeepsItsBlockOnFailure) {
    auto block = std::make_unique<Quorb>();
    std::string path = Write(StreamingFile());
    // The caller supplies the record, so it needs no allocation and the first one to fail is what
    // skip 1 reached in the streaming test.
    FailAllocationAfter(0);  // the table block
    // The path travels in the block's own bytes, terminator included, so it has to fit in a Quorb.
    std::memcpy(block.get(), path.c_str(), path.size() + 1);
    EXPECT_EQ(QuorbOpen(block.get(), QUORB_OPEN_CALLER_MEMORY, 8192), nullptr);
    EXPECT_TRUE(Logged("Couldn't allocate track table\r\n"));
    EXPECT_EQ(block->FrameSizes, nullptr) << "no pointer to freed memory is left behind";
}

TEST_F(ContainerTest, InvalidCallersFileHandle) {
    int32_t none = -1;
    auto block = std::make_unique<Quorb>();
    // With both flags the block's first four bytes carry the handle; with the handle flag alone,
    // as below, the pointer argument itself is the handle.
    std::memcpy(block.get(), &none, sizeof none);
    EXPECT_EQ(QuorbOpen(block.get(), QUORB_OPEN_CALLER_MEMORY | QUORB_OPEN_FILE_HANDLE, 0), nullptr);
    EXPECT_EQ(QuorbOpen(reinterpret_cast<void*>(QUORB_INVALID_FILE), QUORB_OPEN_FILE_HANDLE, 0), nullptr);
    // Two opens leave two lines, and the first is already the failure, so an invalid handle is
    // refused before the open is announced.
    ASSERT_EQ(DebugLines().size(), 2u);
    EXPECT_EQ(DebugLines()[0], "Couldn't open the Quorbel file\r\n");
}

}  // namespace
