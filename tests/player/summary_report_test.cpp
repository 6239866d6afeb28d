/*
 * Checks the text of the playback summary from its smallest pieces up to the box that shows it.
 * The first tests call the append functions for durations, ratios and signed numbers; the next
 * ones build whole reports from one set of figures and compare rows, spacing and length limits.
 * The last group goes through the global LastPlayback record, which KeepWindowFigures fills and
 * ShowSummaryReport reads. That record outlives a test, so the fixture clears it on both sides.
 */
#include <cstring>
#include <string>

#include "platform/aligned_memory.h"
#include "message_recorder.h"
#include "display/player_window.h"
#include "player/summary_report.h"

namespace {

// The append functions return the position after their last character, and the zero written there
// ends the string. Results must fit in 64 bytes with that zero.
std::string Appended(char* (*append)(char*, uint32_t), uint32_t value) {
    char text[64];
    *append(text, value) = 0;
    return text;
}

std::string Ratio(uint32_t a, uint32_t b) {
    char text[64];
    *AppendRatio(text, "", a, b) = 0;
    return text;
}

std::string Decimal(int32_t value) {
    char text[64];
    *AppendDecimal(text, value) = 0;
    return text;
}

// At most two units are shown and the rest is cut off, not rounded: 1500 ms is 1 second. From one
// hour on the seconds disappear. The largest value, 4294967295 ms, is 4294967 seconds or 71582
// minutes, which gives 1193 hours and 2 minutes. A unit is singular at exactly 1.
TEST(SummaryText, DurationInWords) {
    struct Case {
        uint32_t ms;
        const char* text;
    } cases[] = {
        {0, "0 milliseconds"},       {1, "1 millisecond"},          {999, "999 milliseconds"},
        {1000, "1 second"},          {1500, "1 second"},            {2067, "2 seconds"},
        {59999, "59 seconds"},       {60000, "1 minute 0 seconds"}, {61000, "1 minute 1 second"},
        {125000, "2 minutes 5 seconds"}, {3599999, "59 minutes 59 seconds"},
        {3600000, "1 hour 0 minutes"},   {3660000, "1 hour 1 minute"},
        {7320000, "2 hours 2 minutes"},  {0xFFFFFFFFu, "1193 hours 2 minutes"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, Appended(DurationText, c.ms)) << c.ms;
}

// The whole part is a / b and the decimal is the last digit of a * 10 / b. For 31000 and 2067 that
// is 14 and 310000 / 2067 = 149, so 14.9 although the exact value is nearly 15. In the rows that
// wrap, the whole part stays right and just the decimal comes from the wrapped product. A divisor
// of 0 counts as 1.
TEST(SummaryText, RatioTruncatesToOneDecimal) {
    struct Case {
        uint32_t a, b;
        const char* text;
    } cases[] = {
        {100000, 6666, "15.0"},  {31000, 2067, "14.9"}, {1000, 1000, "1.0"}, {1000, 120, "8.3"},
        {1000, 3, "333.3"},      {5, 0, "5.0"},         {0, 7, "0.0"},
        // a * 10 is a 32-bit product: 5000000000 wraps to 705032704.
        {500000000, 1, "500000000.4"},
        {0xFFFFFFFFu, 1, "4294967295.6"},  // the product wraps to 4294967286
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, Ratio(c.a, c.b)) << c.a << "/" << c.b;
}

TEST(SummaryText, DecimalIsSigned) {
    EXPECT_EQ("0", Decimal(0));
    EXPECT_EQ("-1", Decimal(-1));
    EXPECT_EQ("2147483647", Decimal(INT32_MAX));
    // INT32_MIN has no positive counterpart in int32_t, so code that negates the value before
    // taking digits would overflow here.
    EXPECT_EQ("-2147483648", Decimal(INT32_MIN));
    char text[32];
    *AppendNumber(text, "n: ", -42) = 0;
    EXPECT_STREQ("n: -42", text);
}

// The figures are picked so that truncation shows: 31 frames in 2067 ms give 14.9 frames per
// second, while the frame time 6666 gives 100000 / 6666 = 15.0.
QuorbSummary ThirtyOneFrames() {
    QuorbSummary s{};
    s.FrameTime = 6666;
    s.FramesDecoded = 31;
    s.TotalTime = 2067;
    s.FramesSkipped = 2;
    s.SoundSkips = 1;
    s.OpenTime = 45;
    s.AverageFrame = 4100;
    s.ReadRate = 600000;
    s.MemoryPeak = 300000;
    s.ExtraBufferSize = 65536;
    s.ExtraBufferPeak = 32768;
    s.DecodeTime = 500;
    s.BlitTime = 300;
    s.PlaybackReadTime = 100;
    s.BackgroundTime = 50;
    s.SlowestFrame = 12;
    s.SlowestTime = 120;
    s.SecondSlowestFrame = 7;
    s.SecondSlowestTime = 110;
    return s;
}

// The peak rate 150000, its start frame 3 and the 256 colors are the values
// ShowsTheKeptFiguresInAPlainBox stores in LastPlayback, so that test can compare its box with
// this text.
std::string Build(const QuorbSummary& s, const char* blitter = "DIBSection") {
    char text[kSummaryTextSize];
    BuildSummaryText(text, s, 150000, 3, 256, blitter);
    return text;
}

// The comparison is exact, line ends and blank lines included. Percentages are ratios of time *
// 100 to the total: 500 ms of 2067 gives 500000 / 2067 = 241, shown as 24.1. The slowest frames
// are shown as rates, 1000 / 120 = 8.3 and 1000 / 110 = 9.0.
TEST(SummaryText, ThirtyOneFramesAtFifteenPerSecond) {
    EXPECT_EQ(
        "  Frame rate: 15.0"
        "\r\n  Frame rate obtained: 14.9"
        "\r\n  Total frames played: 31"
        "\r\n  Skipped frames: 2"
        "\r\n  Sound skips: 1"
        "\r\n  Total playback time: 2 seconds"
        "\r\n  Total open time: 45 milliseconds"
        "\r\n\r\n  Average frame size: 4100"
        "\r\n  Highest one second data rate: 150000"
        "\r\n  Highest one second data rate start frame: 3"
        "\r\n  Speed of playback device: 600000"
        "\r\n  Memory used for playback: 300000"
        "\r\n  Total extra buffering memory: 65536"
        "\r\n  Highest extra buffering memory used: 32768"
        "\r\n\n  Percentage spent decompressing: 24.1"
        "\r\n  Percentage spent blitting: 14.5"
        "\r\n  Percentage spent reading: 4.8"
        "\r\n  Percentage spent background reading: 2.4"
        " (when idle)\r\n\n  Slowest frame: 12"
        "  Frame rate: 8.3"
        "\r\n  Second slowest frame: 7"
        "  Frame rate: 9.0"
        "\r\n\r\n  Screen colors: 256"
        "\r\n  Display blitter: DIBSection",
        Build(ThirtyOneFrames()));
}

TEST(SummaryText, RowVariants) {
    QuorbSummary fast = ThirtyOneFrames();
    fast.FrameTime = 0;
    // A position of 0 means the report begins with this row. A frame time of 0 is put in words
    // instead of being used as a divisor.
    EXPECT_EQ(0u, Build(fast).find("  Frame rate: As fast as possible.\r\n  Frame rate obtained: 14.9\r\n"));

    QuorbSummary untimed = ThirtyOneFrames();
    untimed.TotalTime = 0;  // divisor 0 counts as 1
    EXPECT_NE(std::string::npos, Build(untimed).find("\r\n  Frame rate obtained: 31000.0\r\n"));
    EXPECT_NE(std::string::npos, Build(untimed).find("decompressing: 50000.0\r\n"));

    QuorbSummary single = ThirtyOneFrames();
    // With one frame there is no second slowest, and that row must be left out altogether.
    single.FramesDecoded = 1;
    single.SlowestTime = 1000;  // never measured above 0 ms
    std::string text = Build(single);
    EXPECT_NE(std::string::npos, text.find("Slowest frame: 12  Frame rate: 1.0\r\n\r\n  Screen colors: 256"));
    EXPECT_EQ(std::string::npos, text.find("Second slowest"));
}

// Two extreme summaries try to make the fixed rows as long as they get, one through signed numbers
// and one through ratios.
TEST(SummaryText, FixedRowsLeaveRoomForTheBlitterAndItIsCut) {
    QuorbSummary widest;
    // Each 32-bit field becomes 0x80808080, printed as -2139062144.
    std::memset(&widest, 0x80, sizeof widest);  // every signed number 11 characters
    QuorbSummary ratios{};
    ratios.FrameTime = 1;
    ratios.FramesDecoded = 4294967;
    // 42949672 * 100 is 4294967200, just below 2^32, and the total time of 0 divides by 1, so
    // these ratios reach ten digits before the point. 4294967 frames * 1000 does the same for the
    // obtained rate.
    ratios.DecodeTime = ratios.BlitTime = ratios.PlaybackReadTime = ratios.BackgroundTime = 42949672;
    ratios.OpenTime = 0xFFFFFFFFu;
    for (const QuorbSummary& s : {widest, ratios}) {
        char text[kSummaryTextSize];
        BuildSummaryText(text, s, 0x80000000u, 0x80000000u, 0x80000000u, "");
        // The fixed rows and a full blitter text together stay below the buffer size, which leaves
        // a byte for the final zero.
        EXPECT_LT(std::strlen(text) + kBlitterTextSize, kSummaryTextSize);
    }
    std::string longBlitter(3000, 'x');
    std::string cut = Build(widest, longBlitter.c_str());
    // An overlong blitter text is cut where the buffer ends, with the last byte kept for the zero.
    EXPECT_EQ(kSummaryTextSize - 1, cut.size());
    EXPECT_EQ('x', cut.back());
}

// LastPlayback is global, so it is emptied before each test and again afterwards, when later tests
// of other fixtures might read it.
class SummaryReportTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        LastPlayback = LastPlaybackRecord{};
    }
    void TearDown() override {
        // Ends the allocation failure that NoBlockNoBox asks for, before the base class cleans up.
        FailAllocationAfter(-1);
        LastPlayback = LastPlaybackRecord{};
        PlayerTest::TearDown();
    }
};

TEST_F(SummaryReportTest, NothingPlayedShowsNothing) {
    ShowSummaryReport();
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(SummaryReportTest, ShowsTheKeptFiguresInAPlainBox) {
    LastPlayback.LastSummary = ThirtyOneFrames();
    LastPlayback.LastPeakRate = 150000;
    LastPlayback.LastPeakFrame = 3;
    LastPlayback.ScreenColors = 256;
    std::strcpy(LastPlayback.DisplayBlitter, "DIBSection");
    ShowSummaryReport();
    ASSERT_EQ(1u, RecordedBoxes().size());
    EXPECT_EQ("Quorbel Summary", RecordedBoxes()[0].caption);
    // The box message lacks the first character of the built text, so its first row starts with
    // one space instead of two.
    EXPECT_EQ(Build(ThirtyOneFrames()).substr(1), RecordedBoxes()[0].message);
    EXPECT_FALSE(RecordedBoxes()[0].error);
}

// hadBuffer decides whether the figures of a closed window are taken over. The second call has it
// unset and must leave the earlier color count in place.
TEST_F(SummaryReportTest, KeepsWhatTheClosedWindowReports) {
    ClosedWindow closed;
    closed.hadBuffer = true;
    closed.screenColors = 65536;
    std::strcpy(closed.description, "DIBSection with accelerated blitting (x)");
    KeepWindowFigures(closed);
    EXPECT_STREQ(LastPlayback.DisplayBlitter, "DIBSection with accelerated blitting (x)");
    EXPECT_EQ(LastPlayback.ScreenColors, 65536u);
    KeepWindowFigures(ClosedWindow{});  // a window without a buffer changes nothing
    EXPECT_EQ(LastPlayback.ScreenColors, 65536u);
}

TEST_F(SummaryReportTest, UnterminatedBlitterTextStaysInItsRecord) {
    LastPlayback.LastSummary = ThirtyOneFrames();
    // Fills the text without a terminating zero. The report must then end after exactly
    // kBlitterTextSize letters instead of reading on into whatever follows in memory.
    std::memset(LastPlayback.DisplayBlitter, 'w', kBlitterTextSize);
    ShowSummaryReport();
    ASSERT_EQ(1u, RecordedBoxes().size());
    const std::string& message = RecordedBoxes()[0].message;
    EXPECT_EQ(std::string(kBlitterTextSize, 'w'), message.substr(message.size() - kBlitterTextSize));
}

TEST_F(SummaryReportTest, NoBlockNoBox) {
    LastPlayback.LastSummary = ThirtyOneFrames();
    // Makes the first allocation fail; the report then gives up quietly, without a box.
    FailAllocationAfter(0);
    ShowSummaryReport();
    EXPECT_TRUE(RecordedBoxes().empty());
}

}  // namespace
