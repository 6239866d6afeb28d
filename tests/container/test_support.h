// Shared pieces of the container tests: captured debug lines, a clock that
// moves only when read, and files that are removed after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container/container.h"
#include "container/file_builder.h"
#include "platform/aligned_memory.h"
#include "platform/platform.h"

namespace testsupport {

std::vector<std::string>& DebugLines();
// What QuorbAdvance does around the container: move on, read, parse.
void Advance(Quorb* handle);

struct FileRead {
    uint32_t Position;
    uint32_t Count;
};
std::vector<FileRead>& FileReads();

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Write(const testfile::Bytes& bytes);
    std::string Write(const testfile::QuorbFile& file) { return Write(file.Build()); }
    // Opens a built file by path; the handle is closed at the end of the test.
    Quorb* Open(const testfile::QuorbFile& file, uint32_t flags = 0, uint32_t extraBuffer = 0xFFFFFFFFu);
    Quorb* OpenPath(const std::string& path, uint32_t flags = 0, uint32_t extraBuffer = 0xFFFFFFFFu);
    bool Logged(const std::string& line) const;

    std::vector<std::string> paths_;
    std::vector<Quorb*> handles_;
};

}  // namespace testsupport
