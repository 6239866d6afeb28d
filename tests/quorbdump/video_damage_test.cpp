// Video the decoder only tolerates, reported by quorbdump as damage: a
// chunk that ends before its runs do, runs that take values from a tree the
// file does not have; and check, which names every fault of every file.
#include <gtest/gtest.h>

#include <cstring>

#include "damage_fixture.h"

using namespace quorbenc;

namespace {

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

class VideoDamage : public DamageFixture {
protected:
    void SetUp() override { Load({32, 16, 5, false, HeightScaling::None, {}}); }
    // Frame 0 (which codes every block) keeps only 4 bytes of its video
    // chunk; the records after it move up with it, so the layout stays sound.
    std::vector<uint8_t> ShortChunk() const {
        std::vector<uint8_t> bytes = good_;
        uint32_t palette = 4u * bytes[dataStart_];  // frame 0 brings the palette
        uint32_t cut = sizes_[0] - palette - 4;
        bytes.erase(bytes.begin() + dataStart_ + sizes_[0] - cut, bytes.begin() + dataStart_ + sizes_[0]);
        PutWord(bytes, 104, sizes_[0] - cut);
        return bytes;
    }
    // A tree block that marks all four trees absent: four 0 bits, padded.
    std::vector<uint8_t> NoTrees() const {
        std::vector<uint8_t> bytes = good_;
        size_t trees = 104 + 5 * entries_;
        bytes.erase(bytes.begin() + trees, bytes.begin() + trees + treeBlock_);
        bytes.insert(bytes.begin() + trees, 4, 0);
        PutWord(bytes, 52, 4);
        for (int i = 0; i < 4; ++i) PutWord(bytes, 56 + 4 * i, 0);
        return bytes;
    }
};

TEST_F(VideoDamage, Md5AndInfoNameTheFault) {
    ASSERT_GT(sizes_[0], 4u * good_[dataStart_] + 8);
    ASSERT_EQ(Word(good_, 52), treeBlock_);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    const Case kCases[] = {
        {"short_chunk", ShortChunk(), "frame record 0: the video chunk ends before its data"},
        {"no_trees", NoTrees(), "frame record 0: its runs take values from MaskTree, which the file does not have"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = Write(c.name, c.bytes);
        for (const char* command : {"md5", "info"}) {
            SCOPED_TRACE(command);
            ToolRun run = RunDump({command, path});
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("quorbdump: " + path + ": " + c.says), std::string::npos) << run.err;
        }
    }
    // The intact file passes both.
    std::string intact = folder_ + "/intact.Qrb";
    EXPECT_EQ(RunDump({"md5", intact}).status, 0);
    EXPECT_EQ(RunDump({"info", intact}).status, 0);
}

TEST_F(VideoDamage, CheckNamesEveryFaultOfEveryFile) {
    std::string intact = folder_ + "/intact.Qrb";
    std::string noTrees = Write("no_trees", NoTrees());
    // Two records with a palette chunk of length 0: both are named.
    std::vector<uint8_t> palettes = good_;
    palettes[dataStart_] = 0;
    ASSERT_TRUE(good_[104 + 4 * entries_ + 3] & 1) << "frame 3 brings no palette";
    palettes[dataStart_ + sizes_[0] + sizes_[1] + sizes_[2]] = 0;
    std::string twoRecords = Write("two_records", palettes);

    ToolRun sound = RunDump({"check", intact});
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_EQ(sound.lines, (std::vector<std::string>{intact + ": no faults"}));

    ToolRun run = RunDump({"check", intact, twoRecords, noTrees});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_GE(run.lines.size(), 4u) << run.out;
    EXPECT_EQ(run.lines[0], intact + ": no faults");
    EXPECT_EQ(run.lines[1], twoRecords + ": frame record 0: palette chunk has length 0");
    EXPECT_EQ(run.lines[2], twoRecords + ": frame record 3: palette chunk has length 0");
    // Every frame of the file without trees decodes from absent trees.
    std::vector<std::string> rest(run.lines.begin() + 3, run.lines.end());
    EXPECT_EQ(rest.size(), 5u) << run.out;
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(rest[i].rfind(noTrees + ": frame record " + std::to_string(i) + ": its runs take values from", 0), 0u)
            << rest[i];

    ToolRun none = RunDump({"check"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("check needs at least one file"), std::string::npos) << none.err;
    ToolRun missing = RunDump({"check", folder_ + "/missing.Qrb"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find(folder_ + "/missing.Qrb: cannot open"), std::string::npos) << missing.out;
}

}  // namespace
