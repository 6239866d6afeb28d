#include <gtest/gtest.h>

#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

using namespace quorbenc;

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(FileLayout, HeaderTablesAndRecordsLineUp) {
    SyntheticSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.frames = 10;
    EncoderInput input = MakeSyntheticInput(SyntheticPicture::Sprites, settings, -6666, SyntheticSound::Tone,
                                            {TrackFormat{11025, 8, 2, true}});
    EncodedFile file;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &file, &error)) << error;
    const std::vector<uint8_t>& b = file.bytes;
    EXPECT_EQ(Word(b, 0), 0x32425251u);
    EXPECT_EQ(Word(b, 4), 64u);
    EXPECT_EQ(Word(b, 8), 48u);
    EXPECT_EQ(Word(b, 12), 10u);
    EXPECT_EQ(int32_t(Word(b, 16)), -6666);
    uint32_t treeBlock = Word(b, 52);
    uint64_t total = 104 + 5 * 10 + treeBlock;
    for (int i = 0; i < 10; ++i) total += Word(b, 104 + 4 * i);
    EXPECT_EQ(total, b.size());
}

}  // namespace
