// quorbdump on damaged files and wrong command lines: a message naming the
// file and the fault, a non-zero exit status, never a crash.
#include <gtest/gtest.h>

#include <cstring>

#include "damage_fixture.h"
#include "tools/quorbdump/layout_check.h"

using namespace quorbenc;

namespace {

// A sanitizer can end the tool with an ordinary exit status, so its report is looked for in the
// error output as well.
bool Crashed(const ToolRun& run) {
    return run.status < 0 || run.err.find("Sanitizer") != std::string::npos ||
           run.err.find("runtime error") != std::string::npos;
}

class DamagedFiles : public DamageFixture {
protected:
    // Five frames and a ring frame make records 0 to 5, so a cut last byte is reported for record
    // 5. The two tracks cover plain 8-bit mono and packed 16-bit stereo sound.
    void SetUp() override {
        Load({32, 16, 5, true, HeightScaling::None, {{11025, 8, 1, false}, {22050, 16, 2, true}}});
    }
    // The length is capped at the file size, since an iterator past the end would be undefined
    // behavior.
    std::vector<uint8_t> Cut(size_t length) const {
        return std::vector<uint8_t>(good_.begin(), good_.begin() + std::min(length, good_.size()));
    }
};

// Each copy has one fault, and four commands must all report it with status 1. Checking the same
// file through each command shows that none of them gets past the fault on its own path.
TEST_F(DamagedFiles, EachFaultIsNamed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    std::vector<uint8_t> signature = good_, noFrames = good_, hugeFrame = good_, paletteLength = good_,
                         audioLong = good_, audioShort = good_, treeSizes = good_;
    signature[0] = 'X';
    PutWord(noFrames, 12, 0);
    // The table of frame sizes starts at 104 with 4 bytes per entry, so this is the size of frame
    // 1. Record 0 is still whole, and the message must name record 1.
    PutWord(hugeFrame, 104 + 4, 0x7FFFFFFF);
    paletteLength[dataStart_] = 0;
    // The first byte of the palette chunk is its length in units of 4 bytes and covers the byte
    // itself. A value of 8 would put the audio chunk 32 bytes further on.
    uint32_t audio0 = dataStart_ + 4 * good_[dataStart_];  // after frame 0's palette chunk
    // This is 4294967040, so close to 2^32 that adding it to a position in 32 bits could wrap
    // around and look like a valid end.
    PutWord(audioLong, audio0, 0xFFFFFF00u);
    // An audio chunk's length includes its own 4-byte word, so anything below 4 is impossible.
    PutWord(audioShort, audio0, 2);
    PutWord(treeSizes, 56, 0xFFFFFFF0u);
    const Case kCases[] = {
        {"empty", {}, "too short for its header (0 bytes)"},
        {"half_header", Cut(60), "too short for its header (60 bytes)"},
        {"signature", signature, "not a Quorbel file"},
        {"no_frames", noFrames, "has no frames"},
        {"tables_cut", Cut(106), "too short for its frame tables"},
        {"trees_cut", Cut(104 + 5 * entries_ + treeBlock_ / 2), "too short for its tree block"},
        {"record_cut", Cut(dataStart_ + sizes_[0] / 2), "ends inside frame record 0"},
        {"last_byte_cut", Cut(good_.size() - 1), "ends inside frame record 5"},
        {"huge_frame", hugeFrame, "ends inside frame record 1"},
        {"palette_length", paletteLength, "frame record 0: palette chunk has length 0"},
        {"audio_long", audioLong, "frame record 0: audio chunk of track 0: length 4294967040 runs past"},
        {"audio_short", audioShort, "frame record 0: audio chunk of track 0: chunk length 2 is too small"},
        {"tree_sizes", treeSizes, "Quorbel file has damaged tree sizes"},  // the decoder's own reason
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = Write(c.name, c.bytes);
        for (const char* command : {"md5", "frames", "audio", "info"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> words = {command, path};
            // frames needs a folder to write to, and audio below needs a track and an output file;
            // without them the tool would stop at its command line with status 2 and not reach the
            // fault.
            if (std::strcmp(command, "frames") == 0) words.push_back(folder_ + "/png_" + c.name);
            if (std::strcmp(command, "audio") == 0)
                words.insert(words.end(), {"--track", "1", folder_ + "/" + c.name + ".wav"});
            ToolRun run = RunDump(words);
            EXPECT_FALSE(Crashed(run)) << run.err;
            EXPECT_EQ(run.status, 1) << run.err;
            // info may take the decoder's reason for the same fault.
            std::string expected = "quorbdump: " + path + ": ";
            if (std::strcmp(command, "info") != 0) expected += c.says;
            EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
        }
    }
}

// Bytes changed or cut anywhere: the tool ends normally, with digests or
// with a message naming the file.
TEST_F(DamagedFiles, NoDamageCrashesTheTool) {
    // A fixed start value makes the 60 rounds the same in every run, so a failing round can be
    // repeated from its trace.
    uint32_t x = 12345;
    for (int i = 0; i < 60; ++i) {
        x = x * 1103515245u + 12345u;
        std::vector<uint8_t> bytes = good_;
        size_t at = (x >> 8) % bytes.size();
        if (i % 3 == 0) at = (x >> 8) % dataStart_;  // header, tables and trees more often
        // The mask runs from 0x5A to 0x95 and is never 0, so the chosen byte really changes.
        bytes[at] ^= uint8_t(0x5A + i);
        bool cut = i % 4 == 3;
        // Every fourth round also shortens the file, possibly to nothing or to before the changed
        // byte.
        if (cut) bytes.resize((x >> 4) % good_.size());
        SCOPED_TRACE("byte " + std::to_string(at) + (cut ? " cut to " + std::to_string(bytes.size()) : ""));
        std::string path = Write("damaged", bytes);
        ToolRun run = RunDump({"md5", path, "--loops", "2"});
        EXPECT_FALSE(Crashed(run)) << run.err;
        // Both results are allowed, because a changed byte may still leave a file that decodes.
        // Status 2 would mean a wrong command line.
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
        if (run.status == 1) {
            EXPECT_NE(run.err.find("quorbdump: " + path + ": "), std::string::npos) << run.err;
        }
    }
}

// Passes handmade records straight to CheckRecord, without a file around them. The 9 at the end of
// most records stands where the video chunk would be.
TEST(QuorbdumpLayout, RecordFaults) {
    // The rate sits in the low bits of the word and flags in the high ones. Both formats carry
    // 0x40000000; a word of 0 marks an absent track, whose chunk is then skipped without a look at
    // its content.
    const uint32_t kPlain8Mono = 11025u | 0x40000000u;
    const uint32_t kPacked16Stereo = 22050u | 0x40000000u | 0x10000000u | 0x20000000u | 0x80000000u;
    struct Case {
        const char* name;
        // An audio chunk starts with a 4-byte length that counts itself. In packed sound a second
        // word gives the decoded size: 6 is refused for 16-bit stereo because a sample there takes
        // 4 bytes.
        std::vector<uint8_t> record;
        // Bit 0 announces a palette chunk and bit 1 a chunk of track 0.
        uint8_t types;
        uint32_t rateWord;  // of the track the record's audio chunk belongs to
        const char* says;   // empty: sound
    };
    // Palette commands must fill exactly 256 entries. 0x80 and above keeps (byte & 0x7F) + 1
    // entries, so two 0xFF keep 128 each. 0x43 copies 4 entries from the index that follows, and
    // from 0xFE that passes 255. A byte below 0x40 starts a colour of three levels. In "keep copy
    // colour" the counts are 1 + 4 + 1 + 128 + 122 = 256; in "commands end" they are 128 + 126 + 1
    // = 255.
    const Case kCases[] = {
        {"two keeps", {1, 0xFF, 0xFF, 0, 9}, 1, 0, ""},
        {"keep copy colour", {3, 0x80, 0x43, 0x10, 0x00, 63, 63, 0xFF, 0xF9, 0, 0, 0, 9}, 1, 0, ""},
        {"colour cut", {1, 0xFF, 0x00, 0, 9}, 1, 0, "ends inside a colour"},
        {"commands end", {1, 0xFF, 0xFD, 0x80, 9}, 1, 0, "ends after 255 of 256 entries"},
        {"run past 255", {2, 0xFF, 0xFE, 0x81, 0, 0, 0, 0, 9}, 1, 0, "run passes entry 255"},
        {"copy past 255", {1, 0x43, 0xFE, 0, 9}, 1, 0, "copy reads past entry 255"},
        {"level 64", {1, 0x00, 64, 0, 9}, 1, 0, "level above 63"},
        {"palette length 0", {0, 0xFF, 0xFF, 0, 9}, 1, 0, "has length 0"},
        {"palette past record", {5, 0xFF, 0xFF, 0}, 1, 0, "runs past the record's 4 bytes"},
        {"empty record", {}, 1, 0, "outside the record"},
        {"plain audio", {8, 0, 0, 0, 1, 2, 3, 4, 9}, 2, kPlain8Mono, ""},
        {"audio too small", {2, 0, 0, 0, 9}, 2, kPlain8Mono, "too small"},
        {"audio past record", {9, 0, 0, 0, 1, 2, 3, 4}, 2, kPlain8Mono, "runs past the record's 8 bytes"},
        {"audio word cut", {8, 0}, 2, kPlain8Mono, "lies outside the record"},
        {"partial sample", {12, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 9}, 2, kPacked16Stereo, "whole number of 4-byte"},
        {"coded as 8-bit", {12, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 9}, 2, kPacked16Stereo, "8-bit stereo, unlike"},
        {"no data", {12, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 9}, 2, kPacked16Stereo, "holds no data"},
        {"huge decoded size", {12, 0, 0, 0, 0, 0, 0, 0x40, 7, 0, 0, 0, 9}, 2, kPacked16Stereo, "decodes to"},
        {"absent track skipped", {4, 0, 0, 0, 9}, 2, 0, ""},
        {"no video", {8, 0, 0, 0, 1, 2, 3, 4}, 2, kPlain8Mono, "no room for the video chunk"},
    };
    for (const Case& c : kCases) {
        // One word for each of the tracks 0 to 6; all but track 0 are absent.
        unsigned int rateWords[7] = {c.rateWord, 0, 0, 0, 0, 0, 0};
        std::string fault = CheckRecord(c.record.data(), c.record.size(), c.types, rateWords);
        if (*c.says == 0)
            EXPECT_EQ(fault, "") << c.name;
        else
            EXPECT_NE(fault.find(c.says), std::string::npos) << c.name << ": " << fault;
    }
}

// Wrong words end with status 2 and leave standard output empty, while a fault in a file gives
// status 1. No f.Qrb is made here, so status 2 also shows that the words are judged before the
// file is opened.
TEST(QuorbdumpCommandLine, HelpAndWrongWords) {
    ToolRun help = RunDump({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"info FILE", "md5 FILE", "frames FILE DIR", "audio FILE --track t OUT.wav", "--loops K",
                             "--scaling S", "--extra N"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    struct Case {
        std::vector<std::string> words;
        const char* says;
    };
    const Case kCases[] = {
        {{}, "no command given"},
        {{"bogus", "f.Qrb"}, "unknown command bogus"},
        {{"md5"}, "md5 needs a file"},
        {{"frames", "f.Qrb"}, "needs an output folder"},
        {{"audio", "f.Qrb", "o.wav"}, "audio needs --track t"},
        {{"audio", "f.Qrb", "--track", "7", "o.wav"}, "--track must be 0 to 6"},
        {{"md5", "f.Qrb", "--scaling", "5"}, "--scaling must be 0, 0x100000"},
        {{"md5", "f.Qrb", "--loops", "0"}, "--loops must be at least 1"},
        {{"md5", "f.Qrb", "--loops", "two"}, "--loops takes a number, not 'two'"},
        {{"md5", "f.Qrb", "--loops"}, "--loops needs a value"},
        {{"md5", "f.Qrb", "--fast"}, "unknown option --fast"},
        {{"info", "f.Qrb", "extra"}, "info takes no output: extra"},
    };
    for (const Case& c : kCases) {
        ToolRun run = RunDump(c.words);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << ": " << run.err;
        EXPECT_TRUE(run.out.empty());
    }

    // The command line is correct this time, so a file that cannot be opened counts as a file
    // fault.
    ToolRun missing = RunDump({"md5", "/nonexistent/f.Qrb"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("quorbdump: /nonexistent/f.Qrb: cannot open: "), std::string::npos) << missing.err;
}

}  // namespace
