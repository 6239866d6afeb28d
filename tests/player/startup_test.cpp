/*
 * Drives StartUp with different command lines against a fake video of two frames and a headless
 * window system. The outcome is read from what the run left behind: messages sent to other
 * windows, recorded boxes, the decode count and the parent of the player window. The tests differ
 * mainly in the /# switch, which names a controller window by number. Depending on that window's
 * title and its answer, StartUp leaves the display of results to it or hands over a text and
 * carries on.
 */
#include "play_fixture.h"

namespace {

// 0x4A is WM_COPYDATA, the Windows message that carries a block of data to another window.
constexpr uint32_t kCopyData = 0x4A;

class StartUpTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        AddVideo("a.Qrb", 2);
        SetMessageSink(RecordBox);
        // The parent is sampled while StartUp pumps messages, because the tests can look at it
        // only after StartUp has returned. The last window seen wins.
        AtEveryPump([this] {
            if (HeadlessPlayerWindow()) parent_ = HeadlessPlayerWindow()->look.parent;
            return false;
        });
    }
    // Starts as 1, which is neither null nor a window used here, so a test expecting nullptr also
    // proves that a player window was seen.
    void* parent_ = reinterpret_cast<void*>(1);
};

TEST_F(StartUpTest, NoController) {
    EXPECT_EQ(StartUp(nullptr, nullptr, "a", 1), 0);
    EXPECT_EQ(Fake().decodes, 2u);
    EXPECT_TRUE(HeadlessRecorded().messages.empty());
    EXPECT_TRUE(InformationShown());
    EXPECT_EQ(parent_, nullptr);
}

TEST_F(StartUpTest, ControllerThatTakesCareOfEverything) {
    // The title may go on after "Quorbel for Windows", here with " 2.0". The answer 8995 makes
    // this controller take over: one message, no hand-off, no box and no parent.
    HeadlessAddWindow(1234, "Quorbel for Windows 2.0", 8995);
    StartUp(nullptr, nullptr, "a /#1234", 1);
    const auto& messages = HeadlessRecorded().messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].window, 1234u);
    EXPECT_EQ(messages[0].message, 10019u);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[0].lParam, 0);
    EXPECT_FALSE(InformationShown());
    EXPECT_EQ(parent_, nullptr);
    EXPECT_EQ(MessageBoxes.ControllerWindow, nullptr);
    EXPECT_EQ(Fake().decodes, 2u);
}

TEST_F(StartUpTest, ControllerThatKeepsItsRole) {
    struct Case {
        const char* title;
        intptr_t answer;
        bool identified, informationShown;
    } cases[] = {
        {"Some Editor", 8995, false, true},            // not asked anything
        {"Quorbel for Windows", 0, true, false},       // asked, keeps its role
        {"Quorbel for Window", 8995, false, true},     // one letter short of the title
    };
    for (const Case& c : cases) {
        // Every case gets its own SetUp and TearDown, so the message counts below are for one
        // window and one run.
        SetUp();
        HeadlessAddWindow(77, c.title, c.answer);
        StartUp(nullptr, nullptr, "a /#77", 1);
        const auto& messages = HeadlessRecorded().messages;
        // A matching title brings the question 10019 first and then the hand-off; with another
        // title the hand-off is the single message.
        ASSERT_EQ(messages.size(), c.identified ? 2u : 1u) << c.title;
        if (c.identified) {
            EXPECT_EQ(messages[0].message, 10019u) << c.title;
        }
        const HeadlessMessage& handOff = messages.back();
        EXPECT_EQ(handOff.window, 77u) << c.title;
        EXPECT_EQ(handOff.message, kCopyData) << c.title;
        EXPECT_EQ(handOff.wParam, 0u) << c.title;
        EXPECT_EQ(handOff.copyCode, 4660u) << c.title;
        EXPECT_EQ(handOff.copyText, kHandOffText) << c.title;
        EXPECT_EQ(handOff.copySize, std::string(kHandOffText).size() + 16) << c.title;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(std::string(kHandOffText).rfind("QuorbPlay - V3.1r  ", 0), 0u);
        EXPECT_EQ(InformationShown(), c.informationShown) << c.title;
        EXPECT_EQ(parent_, reinterpret_cast<void*>(77)) << c.title;
        if (c.informationShown) {
            EXPECT_EQ(RecordedBoxes().back().owner, reinterpret_cast<void*>(77)) << c.title;
        }
        TearDown();
    }
}

// A number without a window behind it acts like no switch at all: nothing is sent, the box appears
// and both frames are decoded.
TEST_F(StartUpTest, ControllerSwitchThatNamesNoWindow) {
    StartUp(nullptr, nullptr, "a /#999", 1);
    EXPECT_TRUE(HeadlessRecorded().messages.empty());
    EXPECT_TRUE(InformationShown());
    EXPECT_EQ(Fake().decodes, 2u);
}

TEST_F(StartUpTest, BareControllerSwitchIsTakenOff) {
    StartUp(nullptr, nullptr, "a /#", 1);
    EXPECT_EQ(Fake().decodes, 2u);
    EXPECT_TRUE(InformationShown());
}

TEST_F(StartUpTest, CommandLinesThatCannotBePlayed) {
    // Two characters and 300 more make a line of 302, which must be refused before any file is
    // opened.
    std::string tooLong = "a " + std::string(300, 'x');
    for (const char* line : {"", tooLong.c_str()}) {
        SetUp();
        StartUp(nullptr, nullptr, line, 1);
        EXPECT_TRUE(Opens().empty());
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_EQ(RecordedBoxes()[0].message, kUsageText + 1);
        TearDown();
    }
}

TEST_F(StartUpTest, SummaryReplacesTheInformationBox) {
    StartUp(nullptr, nullptr, "a /S", 1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "Quorbel Summary");
}

}  // namespace
