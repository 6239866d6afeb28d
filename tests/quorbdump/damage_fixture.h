// An intact file made by our encoder, with the figures of its layout, for
// tests that damage copies of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dump_fixtures.h"

// Writes the low byte first, so 0xFFFFFF00 becomes 00 FF FF FF. It overwrites and does not grow
// the vector: at + 4 must not pass its end.
inline void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

class DamageFixture : public ::testing::Test {
protected:
    // Must run before the other members are used. A ring frame counts as a record of its own, so 5
    // frames with one give 6 entries, and the frame data starts at 104 + 30 + treeBlock_.
    void Load(const MovieShape& shape) {
        folder_ = TestFolder();
        quorbenc::EncodedFile file = WriteMovie(MakeMovie(shape), folder_ + "/intact.Qrb");
        good_ = file.bytes;
        entries_ = file.summary.records;
        treeBlock_ = file.summary.treeBlockSize;
        dataStart_ = 104 + 5 * entries_ + treeBlock_;
        sizes_ = file.frameSizes;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = folder_ + "/" + name + ".Qrb";
        std::string error;
        EXPECT_TRUE(quorbenc::WriteFileBytes(path.c_str(), bytes, &error)) << error;
        return path;
    }

    std::string folder_;
    std::vector<uint8_t> good_;
    std::vector<uint32_t> sizes_;
    uint32_t entries_ = 0, treeBlock_ = 0, dataStart_ = 0;
};
