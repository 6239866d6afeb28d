/*
 * Plays videos that lie inside the program's own file, named by a colon and a decimal offset, and
 * commands stored in the program's self-play slot. The fixture writes a small program file and
 * makes it the override; a test then registers fake videos by name, may fill the slot, and calls
 * Play. Results are read from the recorded opens, decode counts and message boxes. The slot is
 * shared by the whole process, so its text has to be written before Play, which joins it with the
 * command line.
 */
#include <cstdio>
#include <string>

#include "display/key_codes.h"
#include "play_fixture.h"
#include "platform/platform.h"

namespace {

// A stand-in for the program's own file: 4096 bytes of program, then
// whatever the test appends.
class ProgramFileTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // The test's name is part of the path, so two tests never write the same program file.
        path_ = ::testing::TempDir() + "quorb_program_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_TRUE(f);
        std::string program(4096, 'p');
        std::fwrite(program.data(), 1, program.size(), f);
        std::fclose(f);
        // Set after fclose, when the bytes have been flushed and the player can open the file by
        // itself.
        SetProgramFileOverride(path_.c_str());
    }
    void TearDown() override {
        std::remove(path_.c_str());
        PlayTest::TearDown();
    }
    std::string path_;
};

TEST_F(ProgramFileTest, AVideoInsideTheProgramFile) {
    AddVideo(":1000", 3);
    Play(":1000 /Q");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open :1000"}));
    EXPECT_EQ(Fake().openFlags, 0xFE000u | QUORB_OPEN_FILE_HANDLE);
    EXPECT_EQ(Fake().decodes, 3u);
    EXPECT_EQ(HeadlessRecorded().titles.front(), "QuorbPlay - Frame: 1");
    // The program file was closed after the video.
    EXPECT_EQ(FileSeek(Fake().lastProgramFile, 0, SeekFrom::Current), 0xFFFFFFFFu);
}

TEST_F(ProgramFileTest, NamesThatCannotBeOpened) {
    struct Case {
        const char* text;
        const char* message;
        // When false, the override points to a path that does not exist. The fake still knows
        // ":1000", so the error can only come from the program file.
        bool programPresent;
    } cases[] = {
        {":1000", " Error opening file: :1000.", false},
        {":12x", " Error opening file: :12x.", true},
        {":", " Error opening file: :.", true},
        {":99999999999", " Error opening file: :99999999999.", true},
        {":2000", " Error opening file: :2000.", true},  // nothing decodable there
    };
    for (const Case& c : cases) {
        // gtest has already run SetUp once and will run TearDown again after the body, so both
        // must bear being repeated. Each row thus starts with fresh records.
        SetUp();
        AddVideo(":1000", 3);
        if (!c.programPresent) SetProgramFileOverride("/nonexistent/quorb/program");
        Play(c.text);
        ASSERT_FALSE(RecordedBoxes().empty()) << c.text;
        EXPECT_EQ(RecordedBoxes()[0].message, c.message) << c.text;
        EXPECT_EQ(Fake().decodes, 0u) << c.text;
        TearDown();
    }
}

TEST_F(ProgramFileTest, SelfPlaySlotPlaysWithoutArguments) {
    AddVideo(":4096", 3);
    ASSERT_TRUE(WriteSelfPlayText(":4096"));
    Play("");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open :4096"}));
    EXPECT_EQ(Fake().decodes, 3u);
    EXPECT_TRUE(InformationShown());
}

TEST_F(ProgramFileTest, SelfPlaySlotWithEndlessLooping) {
    AddVideo(":95232", 3);
    ASSERT_TRUE(WriteSelfPlayText(":95232 /L"));
    AtEveryPump([] {
        // Seven decodes are two full passes of three frames and the first frame of a third. Escape
        // then ends the loop, and the single open shows that passes do not reopen the video.
        if (Fake().decodes < 7) return false;
        HeadlessTypeCharacter(kKeyEscape);
        return true;
    });
    Play("");
    EXPECT_EQ(Opens().size(), 1u);
    EXPECT_EQ(Fake().decodes, 7u);
}

// Each video has two frames, so "/L3" in the slot gives 6 decodes, and the slot's video followed
// by "b" gives 2 + 2 = 4. Remaps come once per pass, except when "/R2" is on the command line,
// which leaves none.
TEST_F(ProgramFileTest, SlotAndCommandLineCombine) {
    struct Case {
        const char* slot;
        const char* command;
        std::vector<std::string> opens;
        uint32_t decodes;
        size_t remaps;
    } cases[] = {
        {":4096 /L3", "", {"open :4096"}, 6, 3},           // number switches of the slot stay
        {":4096 /R2", "", {"open :4096"}, 2, 1},           // /R is assigned again by the combined parse
        {":4096", "/R2", {"open :4096"}, 2, 0},
        {":4096", "b", {"open :4096", "open b.Qrb"}, 4, 2},
        {"/L2", "b", {"open b.Qrb"}, 4, 2},               // switches alone in the slot
    };
    for (const Case& c : cases) {
        SetUp();
        AddVideo(":4096", 2);
        AddVideo("b.Qrb", 2);
        ASSERT_TRUE(WriteSelfPlayText(c.slot));
        Play(c.command);
        EXPECT_EQ(Opens(), c.opens) << c.slot << " + " << c.command;
        EXPECT_EQ(Fake().decodes, c.decodes) << c.slot << " + " << c.command;
        EXPECT_EQ(FakeCalls("remap").size(), c.remaps) << c.slot << " + " << c.command;
        TearDown();
    }
}

TEST_F(ProgramFileTest, SlotTextsThatEndPlaying) {
    // The slot text is 6 + 150 = 156 characters and is stored without trouble; only together with
    // the 80 of the command does it pass the 207 that fit.
    std::string longSlot = ":4096 " + std::string(150, 'x');
    std::string longCommand(80, 'y');
    struct Case {
        const char* slot;
        const char* command;
    } cases[] = {
        {":4096 /P /P", "a"},                    // the slot's own parse fails
        {"/P", ""},                              // nothing left to play
        {longSlot.c_str(), longCommand.c_str()}, // too long for the slot's storage
    };
    for (const Case& c : cases) {
        SetUp();
        AddVideo(":4096", 2);
        ASSERT_TRUE(WriteSelfPlayText(c.slot));
        Play(c.command);
        EXPECT_TRUE(Opens().empty()) << c.slot;
        ASSERT_EQ(RecordedBoxes().size(), 1u) << c.slot;
        // The box shows the usage text without its first character.
        EXPECT_EQ(RecordedBoxes()[0].message, kUsageText + 1) << c.slot;
        TearDown();
    }
}

// The 224 bytes are an 8-byte marker, 208 bytes of text and another 8-byte marker. The text needs
// a terminator, so 207 characters are accepted and 208 refused.
TEST(SelfPlaySlot, LayoutAndMarkers) {
    EXPECT_EQ(sizeof SelfPlaySlot, 224u);
    EXPECT_EQ(std::string(const_cast<const char*>(SelfPlaySlot), 8), "SELFPLAY");
    EXPECT_EQ(std::string(const_cast<const char*>(SelfPlaySlot) + 216, 8), "QUORBEL!");
    EXPECT_FALSE(WriteSelfPlayText(std::string(208, 'x').c_str()));
    EXPECT_TRUE(WriteSelfPlayText(std::string(207, 'x').c_str()));
    // A slot filled to its last byte by a tool still reads as terminated text.
    for (uint32_t i = 8; i < 216; ++i) SelfPlaySlot[i] = 'z';
    char text[kSelfPlayTextSize];
    ReadSelfPlayText(text);
    // All 208 text bytes hold 'z', yet 207 come back: the last place in the buffer goes to the
    // terminator, and reading stops short of the end marker.
    EXPECT_EQ(std::string(text), std::string(207, 'z'));
    EXPECT_EQ(std::string(const_cast<const char*>(SelfPlaySlot) + 216, 8), "QUORBEL!");
    // Empties the shared slot, so that later tests in this process do not find the filler in it.
    WriteSelfPlayText("");
}

}  // namespace
