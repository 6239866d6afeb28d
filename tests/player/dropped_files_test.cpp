// Files dropped on the player window: played after the current one, in the
// order dropped; one that cannot be opened gives the usual message and the
// others still play; a quit drops them too.
#include "display/dropped_files.h"
#include "display/key_codes.h"
#include "play_fixture.h"

namespace {

struct DropCase {
    const char* name;
    const char* text;
    std::vector<const char*> dropped;  // during the first file's second frame
    std::vector<std::string> opens;
    std::vector<std::string> messages;
};

const DropCase kDropCases[] = {
    {"AfterTheOnlyFileInTheOrderDropped", "a", {"b.Qrb", "c"}, {"open a.Qrb", "open b.Qrb", "open c.Qrb"}, {}},
    {"BeforeTheRestOfTheList", "a d", {"b.Qrb"}, {"open a.Qrb", "open b.Qrb", "open d.Qrb"}, {}},
    {"ALoopingFileEndsItsPassAndLoopsOn", "a /L2", {"b.Qrb"}, {"open a.Qrb", "open b.Qrb", "open a.Qrb"}, {}},
    {"AFileThatCannotBeOpenedIsPassedOver",
     "a",
     {"missing.Qrb", "b.Qrb"},
     {"open a.Qrb", "open missing.Qrb", "open b.Qrb"},
     {" Error opening file: missing.Qrb."}},
};

class DroppedFilesTest : public PlayTest, public ::testing::WithParamInterface<DropCase> {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        ForgetDroppedFiles();
    }
    void TearDown() override {
        ForgetDroppedFiles();
        PlayTest::TearDown();
    }
};

TEST_P(DroppedFilesTest, PlayNextInTheOrderDropped) {
    const DropCase& c = GetParam();
    for (const char* name : {"a.Qrb", "b.Qrb", "c.Qrb", "d.Qrb"}) AddVideo(name, 3);
    AtEveryPump([&c] {
        if (Fake().decodes < 2) return false;
        for (const char* name : c.dropped) QueueDroppedFile(name);
        return true;
    });
    Play(c.text);
    EXPECT_EQ(Opens(), c.opens);
    std::vector<std::string> messages;
    for (const RecordedBox& box : RecordedBoxes())
        if (box.error) messages.push_back(box.message);
    EXPECT_EQ(messages, c.messages);
    EXPECT_FALSE(DroppedFileWaiting());
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedFilesTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// A path longer than a file name may be is refused with the message, and
// the next dropped file plays.
TEST_F(DroppedFilesTest, ANameTooLongIsRefused) {
    AddVideo("a.Qrb", 3);
    AddVideo("b.Qrb", 3);
    const std::string tooLong = "/" + std::string(kFileNameSize, 'n') + ".Qrb";
    AtEveryPump([&tooLong] {
        if (Fake().decodes < 2) return false;
        QueueDroppedFile(tooLong.c_str());
        QueueDroppedFile("b.Qrb");
        return true;
    });
    Play("a");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open a.Qrb", "open b.Qrb"}));
    ASSERT_FALSE(RecordedBoxes().empty());
    // The box may shorten so long a message; it starts as the usual one.
    EXPECT_EQ(RecordedBoxes()[0].message.rfind(" Error opening file: /nnnn", 0), 0u) << RecordedBoxes()[0].message;
}

TEST_F(DroppedFilesTest, EscapeForgetsWhatWasDropped) {
    AddVideo("a.Qrb", 3);
    AddVideo("b.Qrb", 3);
    AtEveryPump([] {
        if (Fake().decodes < 2) return false;
        QueueDroppedFile("b.Qrb");
        HeadlessTypeCharacter(kKeyEscape);
        return true;
    });
    Play("a /L");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open a.Qrb"}));
    EXPECT_FALSE(DroppedFileWaiting());
}

}  // namespace
