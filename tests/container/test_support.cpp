/*
 * Replaces the platform's clock, debug output and file read observer with recording ones for the
 * length of a test, and cleans up after it. The hooks append to two lists shared between tests,
 * which SetUp empties before installing them. Files and handles made through the fixture are noted
 * for TearDown to release. Advance then drives a handle from frame to frame.
 */
#include "container/test_support.h"

#include <algorithm>

namespace testsupport {

std::vector<std::string>& DebugLines() {
    static std::vector<std::string> lines;
    return lines;
}

std::vector<FileRead>& FileReads() {
    static std::vector<FileRead> reads;
    return reads;
}

namespace {
// Every read of the clock returns the previous value plus ClockStep.
uint32_t ClockNow = 0;
uint32_t ClockStep = 1;
uint32_t SteppingClock() { return ClockNow += ClockStep; }
void CaptureDebug(const char* text) { DebugLines().emplace_back(text); }
void RecordRead(FileHandle, uint32_t position, uint32_t count) { FileReads().push_back({position, count}); }
}  // namespace

void ContainerTest::SetUp() {
    DebugLines().clear();
    FileReads().clear();
    ClockNow = 0;
    ClockStep = 1;
    SetClockSource(SteppingClock);
    SetDebugSink(CaptureDebug);
    SetFileReadObserver(RecordRead);
    DebugLevel = 0x1001;
    FailAllocationAfter(-1);
}

void ContainerTest::TearDown() {
    // Handles are closed before their files are removed, while the hooks are still in place. Both
    // lists are emptied afterwards because a fixture may run TearDown more than once in a test,
    // and a handle must not be closed again.
    for (Quorb* handle : handles_) QuorbClose(handle);
    for (const std::string& path : paths_) std::remove(path.c_str());
    handles_.clear();
    paths_.clear();
    SetFileReadObserver(nullptr);
    SetDebugSink(nullptr);
    SetClockSource(nullptr);
    FailAllocationAfter(-1);
}

std::string ContainerTest::Write(const testfile::Bytes& bytes) {
    std::string path = testfile::WriteTemporary(bytes, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    paths_.push_back(path);
    return path;
}

Quorb* ContainerTest::Open(const testfile::QuorbFile& file, uint32_t flags, uint32_t extraBuffer) {
    return OpenPath(Write(file), flags, extraBuffer);
}

Quorb* ContainerTest::OpenPath(const std::string& path, uint32_t flags, uint32_t extraBuffer) {
    Quorb* handle = QuorbOpen(path.c_str(), flags, extraBuffer);
    // A failed open and a handle in the caller's memory are not kept, so TearDown leaves them
    // alone.
    if (handle && !(flags & QUORB_OPEN_CALLER_MEMORY)) handles_.push_back(handle);
    return handle;
}

bool ContainerTest::Logged(const std::string& line) const {
    const auto& lines = DebugLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void Advance(Quorb* handle) {
    if (handle->ReadError) {
        ++handle->FrameNumber;
        return;
    }
    // FrameSizes is indexed by the frame just finished, so Record moves before the number does.
    // After the last frame nothing is read, and the return to frame 0 is left to ParseFrameRecord.
    handle->Record += handle->FrameSizes[handle->FrameNumber];
    ++handle->FrameNumber;
    if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
    ParseFrameRecord(handle);
}

}  // namespace testsupport
