// What the on-screen display says, the title that carries the file name,
// when the display is up on a clock of the test's own, and where a scaled
// picture goes.
#include <gtest/gtest.h>

#include "display/on_screen_display.h"
#include "display/picture_fit.h"

namespace {

class OnScreenTest : public ::testing::Test {
protected:
    // OnScreen is a global shared by these tests, so it is reset on both sides of each one.
    // Otherwise a file name or volume would carry over into the next.
    void SetUp() override { OnScreen = OnScreenFacts{}; }
    void TearDown() override { OnScreen = OnScreenFacts{}; }
};

// Times are cut to whole seconds, not rounded: 12999 ms shows as 00:12. The length picks the form
// for both halves, so a position of five seconds in a one-hour file reads 0:00:05 and the text
// keeps its shape during play.
TEST_F(OnScreenTest, PlayTimes) {
    struct Case {
        uint32_t position, length;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "00:00 / 00:00"},
        {12999, 90000, "00:12 / 01:30"},
        {59999, 600000, "00:59 / 10:00"},
        {3723000, 7200000, "1:02:03 / 2:00:00"},
        {5000, 3600000, "0:00:05 / 1:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPlayTime(c.position, c.length), c.text) << c.position;
}

// The name is what follows the last slash or backslash, so paths of either style work. Muting
// replaces the percentage, and a new file puts the position back to zero.
TEST_F(OnScreenTest, LinesFromWhatThePlayerFeeds) {
    SetOnScreenFile("/some/folder/clip.Qrb", 90000);
    SetOnScreenPosition(12000);
    EXPECT_EQ(OnScreenNameLine(), "clip.Qrb");
    EXPECT_EQ(OnScreenStatusLine(), "00:12 / 01:30   Volume 100%");
    SetOnScreenVolume(40, false);
    SetOnScreenPaused(true);
    EXPECT_EQ(OnScreenStatusLine(), "00:12 / 01:30   Volume 40%   Paused");
    SetOnScreenVolume(40, true);
    EXPECT_EQ(OnScreenStatusLine(), "00:12 / 01:30   Muted   Paused");
    SetOnScreenFile("C:\\films\\other.Qrb", 1000);
    EXPECT_EQ(OnScreenNameLine(), "other.Qrb");
    EXPECT_EQ(OnScreen.positionMs, 0u);
}

// Only the exact default title gets the file name; one that merely begins with it comes back
// unchanged.
TEST_F(OnScreenTest, TheDefaultTitleCarriesTheFileName) {
    EXPECT_EQ(TitleWithFileName("QuorbPlay"), "QuorbPlay");  // no file yet
    SetOnScreenFile("/tmp/name.Qrb", 0);
    EXPECT_EQ(TitleWithFileName("QuorbPlay"), "QuorbPlay - name.Qrb");
    EXPECT_EQ(TitleWithFileName("QuorbPlay - Frame: 7"), "QuorbPlay - Frame: 7");
    EXPECT_EQ(TitleWithFileName("Other"), "Other");
}

// A request carries no time of its own. The first Visible call after it starts the period, here at
// 2000, and the display is gone at exactly 2000 + kOnScreenMilliseconds.
TEST_F(OnScreenTest, ShownForItsTimeAfterEachRequest) {
    OnScreenTimer timer;
    EXPECT_FALSE(timer.Visible(1000));
    ShowOnScreenDisplay();
    EXPECT_TRUE(timer.Visible(2000));
    EXPECT_TRUE(timer.Visible(2000 + kOnScreenMilliseconds - 1));
    EXPECT_FALSE(timer.Visible(2000 + kOnScreenMilliseconds));
    ShowOnScreenDisplay();  // a request starts the time again
    EXPECT_TRUE(timer.Visible(5000));
    ShowOnScreenDisplay();
    EXPECT_TRUE(timer.Visible(6000));
    EXPECT_TRUE(timer.Visible(6000 + kOnScreenMilliseconds - 1));
    // Hide ends the period early: 6001 would otherwise still fall within it.
    timer.Hide();
    EXPECT_FALSE(timer.Visible(6001));
}

// The tighter direction sets the scale, and divisions round down. For 96x64 in 1280x1024 the width
// limits: 1280 * 64 / 96 gives 853 rows, and (1024 - 853) / 2 puts the top at 85. An empty output
// or picture gives an all-zero result.
TEST(PictureFitTest, LargestFitCentredAndWholeMultiples) {
    struct Case {
        int32_t outputWidth, outputHeight, pictureWidth, pictureHeight;
        FittedPicture fitted;
        bool whole;  // for a buffer of the picture's size
    };
    const Case cases[] = {
        {288, 192, 96, 64, {0, 0, 288, 192}, true},
        {480, 192, 96, 64, {96, 0, 288, 192}, true},
        {288, 400, 96, 64, {0, 104, 288, 192}, true},
        {1280, 1024, 160, 120, {0, 32, 1280, 960}, true},
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}, false},
        {1280, 1024, 96, 64, {0, 85, 1280, 853}, false},
        {97, 64, 96, 64, {0, 0, 96, 64}, true},
        {0, 480, 96, 64, {0, 0, 0, 0}, false},
        {640, 480, 0, 64, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        FittedPicture f = FitPicture(c.outputWidth, c.outputHeight, c.pictureWidth, c.pictureHeight);
        EXPECT_EQ((std::vector<int32_t>{f.x, f.y, f.width, f.height}),
                  (std::vector<int32_t>{c.fitted.x, c.fitted.y, c.fitted.width, c.fitted.height}))
            << c.outputWidth << "x" << c.outputHeight << " for " << c.pictureWidth << "x" << c.pictureHeight;
        // Both directions need the same whole factor. 288x192 is three times 96x64, while
        // 1440x1080 is 2.25 times 640x480. In the last check 384x128 is four times as wide as
        // 96x64 but only twice as high.
        EXPECT_EQ(IsWholeMultiple(f, c.pictureWidth, c.pictureHeight), c.whole) << c.outputWidth << "x" << c.outputHeight;
    }
    // A stretched shape is no whole multiple of its buffer.
    EXPECT_FALSE(IsWholeMultiple(FitPicture(400, 128, 192, 64), 96, 64));
}

}  // namespace
