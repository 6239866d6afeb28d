// Damaged files: the open refuses them with a line, or playback reaches
// ReadError; chunk lengths are held to the record. Nothing is read or
// written outside a buffer (the sanitizer build watches that).
#include <cstring>
#include <random>

#include "container/test_support.h"

namespace {

using namespace testfile;
using testsupport::ContainerTest;
using testsupport::DebugLines;

// Writes little-endian at a byte offset from the start of the file; the caller must keep offset +
// 4 within the bytes.
void PatchWord(Bytes& bytes, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copied out bytewise, because a chunk may start at an address that is not a multiple of four.
uint32_t LoadWord(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

QuorbFile TenFrames() {
    QuorbFile file;
    for (uint32_t i = 0; i < 10; ++i) file.Frames.push_back(VideoFrame(3000, static_cast<uint8_t>(i)));
    return file;
}

// Byte offsets of header words; the tree size field is the first of four consecutive words.
constexpr uint32_t kFramesField = 12, kFlagsField = 20, kTreeBlockField = 52, kTreeSizeField = 56;

// Each case damages an otherwise valid file and expects the open to return null and to give its
// reason as the last debug line. Several values are picked so that a size worked out in 32 bits
// would wrap to something small and pass.
TEST_F(ContainerTest, DamagedTablesFailTheOpen) {
    Bytes good = TenFrames().Build();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
    };
    std::vector<Case> cases;
    // Works on a fresh copy, so the damage of one case does not carry into the next.
    auto patched = [&](uint32_t offset, uint32_t value) {
        Bytes bytes = good;
        PatchWord(bytes, offset, value);
        return bytes;
    };
    cases.push_back({"no frames", patched(kFramesField, 0), "Quorbel file has no frames\r\n"});
    // Four bytes of frame size for 0x40000000 frames come to 2^32, which is 0 in 32 bits.
    cases.push_back({"huge Frames", patched(kFramesField, 0x40000000), "Quorbel file too short for its frame tables\r\n"});
    // 5 * 0x33333333 = 0xFFFFFFFF, and adding 4 wraps to 3, a table size that any file could hold.
    cases.push_back({"5 x N + 4 overflows", patched(kFramesField, 0x33333333),
                     "Quorbel file too short for its frame tables\r\n"});
    // Nothing wraps here: at five bytes a frame the tables would need 40000 bytes, more than the
    // whole file has.
    cases.push_back({"more frames than the file holds tables for", patched(kFramesField, 8000),
                     "Quorbel file too short for its frame tables\r\n"});
    Bytes allOnesWithRing = patched(kFramesField, 0xFFFFFFFFu);
    PatchWord(allOnesWithRing, kFlagsField, QUORB_FLAG_RING_FRAME);
    cases.push_back({"Frames + ring frame wraps to 0", allOnesWithRing,
                     "Quorbel file too short for its frame tables\r\n"});
    Bytes cutInTables = good;
    // Twenty bytes hold five of the ten frame sizes.
    cutInTables.resize(QUORB_HEADER_SIZE + 20);
    cases.push_back({"cut inside the tables", cutInTables, "Quorbel file too short for its frame tables\r\n"});
    cases.push_back({"tree block past the end", patched(kTreeBlockField, 0x7FFFFFF0),
                     "Quorbel file too short for its tree block\r\n"});
    Bytes hugeTrees = good;
    for (int i = 0; i < 4; ++i) PatchWord(hugeTrees, kTreeSizeField + 4 * i, 0xFFFFFFF0u);
    cases.push_back({"huge tree sizes", hugeTrees, "Quorbel file has damaged tree sizes\r\n"});
    cases.push_back({"tree sizes beyond what the block can describe", patched(kTreeSizeField, 1u << 20),
                     "Quorbel file has damaged tree sizes\r\n"});
    QuorbFile badTrees = TenFrames();
    badTrees.TreeBlock = {0x01, 0, 0, 0};  // a first tree that reuses sub-trees nobody read
    cases.push_back({"damaged tree block", badTrees.Build(), "Quorbel file has damaged trees\r\n"});
    // The first two frame sizes are 2^31 each, so their 32-bit sum is 0.
    Bytes overflow = good;
    PatchWord(overflow, QUORB_HEADER_SIZE, 0x80000000u);
    PatchWord(overflow, QUORB_HEADER_SIZE + 4, 0x80000000u);
    cases.push_back({"frame sizes whose sum overflows", overflow, "Quorbel file has damaged frame sizes\r\n"});

    for (const Case& c : cases) {
        // Cleared for each case, or a line left by an earlier one could satisfy the check.
        DebugLines().clear();
        EXPECT_EQ(OpenPath(Write(c.bytes), 0, 8192), nullptr) << c.name;
        ASSERT_FALSE(DebugLines().empty()) << c.name;
        EXPECT_EQ(DebugLines().back(), c.line) << c.name;
    }
}

// The record and its chunks lie inside the record buffer, with the 8 spare bytes after.
void ExpectRecordContract(const Quorb* handle) {
    const uint8_t* end = handle->Record + handle->RecordSize;
    ASSERT_GE(handle->Record, handle->RecordBuffer);
    ASSERT_LE(end, handle->RecordBuffer + handle->RecordBufferSize);
    for (int k = 0; k < QUORB_TRACKS; ++k) {
        const uint8_t* chunk = handle->AudioChunk[k];
        // Null stands for a track without a usable chunk in this record.
        if (!chunk) continue;
        ASSERT_GE(chunk, handle->Record);
        // The four bytes of the length word must be known to lie in the record before LoadWord
        // reads them.
        ASSERT_LE(chunk + 4, end);
        uint32_t length = LoadWord(chunk);
        // A chunk's length counts from its own start, so it can't be less than its length word, 4,
        // or with the size word of a compressed chunk, 8.
        ASSERT_GE(length, (handle->AudioRate[k] & QUORB_RATE_COMPRESSED) ? 8u : 4u);
        ASSERT_LE(length, static_cast<uint32_t>(end - chunk));
    }
    ASSERT_GE(handle->VideoChunk, handle->Record);
    // Equality is allowed: damaged chunks may use up the record and leave no video bytes.
    ASSERT_LE(handle->VideoChunk, end);
    ASSERT_EQ(handle->VideoOffset, static_cast<uint32_t>(handle->VideoChunk - handle->Record));
}

TEST_F(ContainerTest, ChunkLengthsAreHeldToTheRecord) {
    struct Case {
        const char* name;
        uint8_t type;
        Bytes record;
        int track;                 // the chunk looked at, -1 for none
        // Zero here means that the track must end up with a null chunk pointer, not that a zero
        // length is stored.
        uint32_t heldLength;       // its length word after the parse
        uint32_t videoOffset;
    };
    auto word = [](uint32_t value) {
        Bytes bytes;
        PutWord(bytes, value);
        return bytes;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // In the first case the record is 4 + 60 = 64 bytes, so 5000 is cut to 64 and the video starts
    // at the end. In the second, 0 becomes 4, the next chunk starts there with length 12, and the
    // video follows at 16. In the last, the first chunk is cut to all 16 bytes, which leaves track
    // 1 nothing.
    const Case cases[] = {
        {"length past the record", 0x02, join({word(5000), Pattern(60, 1)}), 0, 64, 64},
        {"length 0 is raised to the length word", 0x06, join({word(0), word(12), Pattern(8, 1), Pattern(8, 2)}), 0, 4, 16},
        {"compressed chunk shorter than its two words", 0x04, join({word(5), word(0), Pattern(16, 3)}), 1, 8, 8},
        {"length word does not fit", 0x02, {1, 2}, 0, 0, 2},
        {"compressed chunk without room for its size word", 0x04, join({word(6), {9, 9}}), 1, 0, 6},
        {"palette longer than the record", 0x03, join({{200, 0x80, 0x20, 0}, word(8), Pattern(20, 4)}), 0, 0, 28},
        {"second chunk past a clamped first", 0x06, join({word(100), Pattern(12, 5)}), 1, 0, 16},
    };
    for (const Case& c : cases) {
        QuorbFile file;
        // Track 1 is compressed and track 0 is not, so the cases meet both minimum lengths.
        file.AudioRate[1] = QUORB_RATE_COMPRESSED | QUORB_RATE_PRESENT | 22050;
        file.Frames = {Frame{c.type, c.record}, VideoFrame(40)};
        Quorb* handle = Open(file);
        ASSERT_NE(handle, nullptr) << c.name;
        ExpectRecordContract(handle);
        EXPECT_EQ(handle->VideoOffset, c.videoOffset) << c.name;
        EXPECT_EQ(handle->DamagedRecords, 1u) << c.name << ": the record counts as damaged";
        if (c.track >= 0) {
            if (c.heldLength == 0) {
                EXPECT_EQ(handle->AudioChunk[c.track], nullptr) << c.name;
            } else {
                ASSERT_NE(handle->AudioChunk[c.track], nullptr) << c.name;
                EXPECT_EQ(LoadWord(handle->AudioChunk[c.track]), c.heldLength) << c.name;
            }
        }
        // Parsing the same record again gives the same chunks.
        uint32_t offset = handle->VideoOffset;
        // The corrected length is written back into the record, so a second parse reads 64 where
        // the file said 5000. It must arrive at the same video offset.
        ParseFrameRecord(handle);
        EXPECT_EQ(handle->VideoOffset, offset) << c.name;
    }
}

TEST_F(ContainerTest, TablesPromisingMoreThanTheFileHolds) {
    struct Case {
        const char* name;
        uint32_t entry, size;
        uint32_t extraBuffer;
    } cases[] = {
        {"one huge record, streaming", 3, 0x7FFFFFF0u, 8192},
        {"one huge record, preloaded", 3, 0x7FFFFFF0u, 0xFFFFFFFFu},
        {"a huge first record", 0, 0xC0000000u, 8192},
        {"a huge last record", 9, 0xF0000000u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Bytes bytes = TenFrames().Build();
        // Changes one entry of the size table; the records themselves stay as small as before.
        PatchWord(bytes, QUORB_HEADER_SIZE + 4 * c.entry, c.size);
        Quorb* handle = OpenPath(Write(bytes), 0, c.extraBuffer);
        ASSERT_NE(handle, nullptr) << c.name;
        EXPECT_EQ(handle->LargestFrame, c.size) << c.name << ": the figures are the table's";
        // The limit is 1 MiB while the table claims up to 0xF0000000 bytes, so buffers must be
        // bounded by what the file can deliver.
        EXPECT_LT(handle->MemoryPeak, 1u << 20) << c.name << ": nothing sized by the table alone";
        ExpectRecordContract(handle);
        // Steps as playback does: move past the record, count the frame, read, parse. Twelve steps
        // are enough to get through ten frames and also end the loop if ReadError is not raised.
        for (uint32_t frame = 0; frame < 12 && !handle->ReadError; ++frame) {
            // Moves by RecordSize, which the contract check has just confined to the buffer, and
            // not by the size in the table.
            handle->Record += handle->RecordSize;
            ++handle->FrameNumber;
            if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
            ParseFrameRecord(handle);
            ExpectRecordContract(handle);
        }
        EXPECT_EQ(handle->ReadError, 1u) << c.name;
    }
}

// Random damage to a valid file with every kind of chunk: whatever the open
// and the parses make of it, the record contract holds.
TEST_F(ContainerTest, RandomDamageKeepsInsideTheBuffers) {
    QuorbFile file;
    file.Flags = QUORB_FLAG_RING_FRAME;
    file.AudioRate[0] = QUORB_RATE_COMPRESSED | QUORB_RATE_PRESENT | 11025;
    file.AudioRate[2] = QUORB_RATE_PRESENT | QUORB_RATE_16BIT | 22050;
    for (uint32_t i = 0; i < 12; ++i) {
        // Type bit 0 announces a palette, bit 1 audio track 0 and bit 3 track 2. Odd frames carry
        // all three and even frames just the palette; the chunks must be appended in that order,
        // with the video last.
        Frame frame{static_cast<uint8_t>(i % 2 ? 0x0B : 0x01), {}};
        Bytes palette = PaletteChunk({0x81, 0x20, 1, 2, 0x42, 7, 0xFF, 0xFF});
        Bytes audio0 = CompressedAudioChunk(300, Pattern(40, 1));
        Bytes audio2 = AudioChunk(Pattern(64, 2));
        frame.Record = palette;
        if (frame.Type & 2) frame.Record.insert(frame.Record.end(), audio0.begin(), audio0.end());
        if (frame.Type & 8) frame.Record.insert(frame.Record.end(), audio2.begin(), audio2.end());
        Bytes video = Pattern(500 + 37 * i, static_cast<uint8_t>(i));
        frame.Record.insert(frame.Record.end(), video.begin(), video.end());
        file.Frames.push_back(frame);
    }
    const Bytes good = file.Build();
    // A fixed seed makes a failing round repeat exactly.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = good;
        int damage = 1 + static_cast<int>(random() % 6);
        for (int d = 0; d < damage; ++d) {
            // Mostly the tables and chunk heads, sometimes anywhere.
            uint32_t limit = random() % 3 ? file.HeaderAndTables() + 200 : static_cast<uint32_t>(bytes.size());
            uint32_t at = random() % limit;
            if (at < 12) at = 12;  // keep the signature and size fields
            bytes[at] = static_cast<uint8_t>(random());
        }
        // Cutting comes after the byte damage, whose positions were chosen for the full length.
        // The result may be shorter than the header, or empty.
        if (random() % 5 == 0) bytes.resize(random() % bytes.size());
        std::string path = Write(bytes);
        Quorb* handle = QuorbOpen(path.c_str(), 0, random() % 2 ? 8192 : 0xFFFFFFFFu);
        // A refused open is a valid outcome for damaged bytes; the contract applies once a handle
        // exists.
        if (handle) {
            ExpectRecordContract(handle);
            // The step limit matters because damage may have raised the frame count far above
            // twelve.
            for (int step = 0; step < 30 && !handle->ReadError; ++step) {
                // Record moves on only while the table has a further entry, so FrameSizes is not
                // indexed past its end.
                if (handle->FrameNumber + 1 < FrameTableEntries(handle)) handle->Record += handle->FrameSizes[handle->FrameNumber];
                ++handle->FrameNumber;
                if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
                ParseFrameRecord(handle);
                ExpectRecordContract(handle);
                // Whatever this read does to the buffer is covered by the contract check of the
                // next step.
                BackgroundRead(handle);
            }
            // Closed before the removal below, as Windows may refuse to delete a file that is
            // still open.
            QuorbClose(handle);
        }
        std::remove(path.c_str());
    }
}

}  // namespace
