/*
 * Checks how ShowMessage turns up to three texts, a caption and an error flag into one message
 * box. The fixture sends the boxes to RecordBox, so a test shows a message and then reads
 * RecordedBoxes. The owner and the default caption come from the globals PlayerWindow and
 * MessageBoxes, which the tests set directly or by opening a headless window.
 */
#include <string>

#include "devices/recording_display.h"
#include "display/player_window.h"
#include "message_recorder.h"

namespace {

// Just one space goes, and only from the first text: two spaces leave one, and " y" keeps its
// space even when the first text is null. Null texts add nothing.
TEST_F(PlayerTest, MessageJoinsTheTextsDroppingOneLeadingSpace) {
    struct Case {
        const char* text1;
        const char* text2;
        const char* text3;
        const char* joined;
    } cases[] = {
        {"  Error opening file: ", "b.Qrb", ".", " Error opening file: b.Qrb."},
        {" x", nullptr, nullptr, "x"},
        {"x", " y", " z", "x y z"},
        {nullptr, " y", nullptr, " y"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        RecordedBoxes().clear();
        ShowMessage("Caption", c.text1, c.text2, c.text3, true);
        ASSERT_EQ(1u, RecordedBoxes().size());
        EXPECT_EQ(c.joined, RecordedBoxes()[0].message);
        EXPECT_EQ("Caption", RecordedBoxes()[0].caption);
        EXPECT_TRUE(RecordedBoxes()[0].error);
    }
}

TEST_F(PlayerTest, MessageCaptionDefaultsAndOwnerPrefersThePlayerWindow) {
    int player = 0, controller = 0;
    struct Case {
        void* playerWindow;
        void* controllerWindow;
        void* owner;
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {nullptr, &controller, &controller},
        {&player, &controller, &player},
    };
    for (const auto& c : cases) {
        RecordedBoxes().clear();
        // Addresses of locals serve as window values that are easy to tell apart; the player
        // window wins over the controller's, and with neither the owner is null.
        PlayerWindow.window = c.playerWindow;
        MessageBoxes.ControllerWindow = c.controllerWindow;
        ShowMessage(nullptr, "x", nullptr, nullptr, false);
        ASSERT_EQ(1u, RecordedBoxes().size());
        EXPECT_EQ(c.owner, RecordedBoxes()[0].owner);
        EXPECT_EQ("QuorbPlay", RecordedBoxes()[0].caption);
        EXPECT_FALSE(RecordedBoxes()[0].error);
    }
    // The last case left the address of a local in PlayerWindow.
    ResetPlayerWindow();
    MessageBoxes.DefaultCaption = "Other";
    ShowMessage(nullptr, "x", nullptr, nullptr, false);
    EXPECT_EQ("Other", RecordedBoxes().back().caption);
}

TEST_F(PlayerTest, MessageBoxesBelongToThePlayerWindowWhileItIsOpen) {
    ConfigureHeadlessDisplay(HeadlessConfig{});
    ASSERT_EQ(OpenPlayerWindow(64, 64, 0, 0, 0), 1);
    ASSERT_TRUE(PlayerWindow.window);
    ShowMessage(nullptr, "open", nullptr, nullptr, false);
    ClosePlayerWindow();
    ShowMessage(nullptr, "closed", nullptr, nullptr, false);
    ASSERT_EQ(2u, RecordedBoxes().size());
    // The owner is looked up at the time of each message, so closing the window between the two
    // changes it.
    EXPECT_NE(nullptr, RecordedBoxes()[0].owner);
    EXPECT_EQ(nullptr, RecordedBoxes()[1].owner);
    ResetPlayerWindow();
}

TEST_F(PlayerTest, MessageIsCutToItsBlock) {
    std::string a(1500, 'a'), b(1500, 'b');
    // The cut has to fall inside b: all 1500 a's fit, b fills what remains up to the terminator,
    // and the tail is lost. The dropped leading space takes no room from the text.
    ShowMessage(nullptr, (" " + a).c_str(), b.c_str(), "tail", false);
    ASSERT_EQ(1u, RecordedBoxes().size());
    const std::string& message = RecordedBoxes()[0].message;
    ASSERT_EQ(kMessageTextSize - 1, message.size());
    EXPECT_EQ(a + std::string(kMessageTextSize - 1 - a.size(), 'b'), message);
}

}  // namespace
