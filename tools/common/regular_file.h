// Input files of the tools: only regular files are read, and never more
// than the size they had when opened, so that a device such as /dev/zero or
// a directory is refused with its kind named instead of read without end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorbtools {

// Empty when path names a regular file, else what it is instead ("cannot
// open: ...", "is a directory", "is not a regular file").
std::string RegularFileFault(const std::string& path);

// The whole file into bytes. False with the fault in error, which does not
// repeat the path.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace quorbtools
