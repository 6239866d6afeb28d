// Switches into PlayerSettings: every case compares the whole record, so a
// switch that touches a field it should not is caught too.
#include <cstring>
#include <string>

#include "message_recorder.h"

namespace {

using Settings = PlayerSettingsRecord;

// Compares field by field so that a failure names the field and the command text; one comparison
// of whole records could only say that they differ.
void ExpectSameSettings(const Settings& want, const Settings& got, const std::string& where) {
#define SAME(field) EXPECT_EQ(want.field, got.field) << where << ": " #field
    SAME(WindowX);
    SAME(WindowY);
    SAME(SimulatedReadSpeed);
    SAME(ExtraBuffer);
    SAME(LoopCount);
    SAME(FrameRateOption);
    SAME(DisabledControls);
    SAME(ShowSummary);
    SAME(SoundOnly);
    SAME(ShowDifferences);
    SAME(FrameInCaption);
    SAME(PlayerOpenFlags);
    SAME(DisplayFlags);
    SAME(UseDirectSound);
    SAME(RemapOption);
    SAME(KeepPlayingUnfocused);
    SAME(StretchWidth);
    SAME(StretchHeight);
    SAME(DisplayResolution);
    SAME(NoMmx);
    SAME(ShowInformation);
#undef SAME
}

// The expect function gets a copy of the settings taken before the parse, so it only writes down
// the changes; an empty lambda claims that nothing changes. Rejected rows leave it null, and the
// test returns before calling it.
struct SwitchCase {
    const char* text;
    bool accepted;
    const char* rest;              // what is left of the text when accepted
    void (*before)(Settings&);     // state before the parse (null: fresh)
    void (*expect)(Settings&);     // turns the state before into the one expected
};

// Bits 13 to 19 of PlayerOpenFlags, one for each of the seven value bits /T keeps. /T133 is 128 +
// 5: the 128 falls away and 5 << 13 remains.
constexpr uint32_t kTracks = 0xFE000;

// Several switches pack or adjust their number. For /V, 128, 256 or 384 is added to a type number,
// which is stored plus 21: /V4 gives 25, and /V386 is 384 + 2, so 0x20 with 23. /V-1 has all bits
// set, which gives 0x20 and no valid type. For /F, -2 to -1500 are multiplied by 100, lower
// numbers stay as they are, and -1 counts as not given. /A and /R go by the low byte, so /A-1
// equals /A255, which leaves the flags alone, and /R258 equals /R2.
const SwitchCase kSwitchCases[] = {
    // Letters in any case, no blank needed before a switch.
    {"a /p", true, "a", nullptr, [](Settings& s) { s.PlayerOpenFlags |= 0x200; }},
    {"a/P", true, "a", nullptr, [](Settings& s) { s.PlayerOpenFlags |= 0x200; }},
    {"/x10 /Y-5 a", true, "a", nullptr, [](Settings& s) { s.WindowX = 10, s.WindowY = -5; }},
    // The dot after the letter ends the switch: dir + /b + .Qrb.
    {"dir/b.Qrb", true, "dir.Qrb", nullptr, [](Settings& s) { s.DisplayFlags |= 0x100; }},
    {"  a  ", true, "a", nullptr, [](Settings&) {}},
    {"", true, "", nullptr, [](Settings&) {}},
    // Left-over slashes.
    {"a /P /P", false, nullptr, nullptr, nullptr},
    {"a /T", false, nullptr, nullptr, nullptr},
    {"a /A", false, nullptr, nullptr, nullptr},
    {"a /X", false, nullptr, nullptr, nullptr},
    {"a /Px", false, nullptr, nullptr, nullptr},
    {"a /P3", false, nullptr, nullptr, nullptr},
    {"a /Lx", false, nullptr, nullptr, nullptr},
    {"a /P\xE9", false, nullptr, nullptr, nullptr},  // a high byte does not end a switch
    {"a /`", false, nullptr, nullptr, nullptr},      // "`" is not "@" in another case
    {"a /?", false, nullptr, nullptr, nullptr},
    {"c:/videos/a", false, nullptr, nullptr, nullptr},
    // Loops.
    {"a /L", true, "a", nullptr, [](Settings& s) { s.LoopCount = -1; }},
    {"a /L0", true, "a", nullptr, [](Settings&) {}},
    {"a /L3", true, "a", nullptr, [](Settings& s) { s.LoopCount = 3; }},
    {"a /L0 /L", true, "a", nullptr, [](Settings& s) { s.LoopCount = -1; }},
    // "/L-" and "/F-" are malformed numbers, not the flag form and a name "-".
    {"a /L-", false, nullptr, nullptr, nullptr},
    {"a /L- b", false, nullptr, nullptr, nullptr},
    {"a /F-", false, nullptr, nullptr, nullptr},
    {"a /L-2", true, "a", nullptr, [](Settings& s) { s.LoopCount = -2; }},
    {"a /L,b", true, "a ,b", nullptr, [](Settings& s) { s.LoopCount = -1; }},
    // Frame rates.
    {"/F-1", true, "", nullptr, [](Settings&) {}},
    {"/F-2", true, "", nullptr, [](Settings& s) { s.FrameRateOption = -200, s.PlayerOpenFlags |= 0x80; }},
    {"/F-1500", true, "", nullptr,
     [](Settings& s) { s.FrameRateOption = -150000, s.PlayerOpenFlags |= 0x80; }},
    {"/F-1501", true, "", nullptr, [](Settings& s) { s.FrameRateOption = -1501, s.PlayerOpenFlags |= 0x80; }},
    {"/F-2000", true, "", nullptr, [](Settings& s) { s.FrameRateOption = -2000, s.PlayerOpenFlags |= 0x80; }},
    {"/F", true, "", nullptr, [](Settings& s) { s.FrameRateOption = 0, s.PlayerOpenFlags |= 0x80; }},
    {"/f15", true, "", nullptr, [](Settings& s) { s.FrameRateOption = 15, s.PlayerOpenFlags |= 0x80; }},
    {"/F0", true, "", nullptr, [](Settings& s) { s.FrameRateOption = 0, s.PlayerOpenFlags |= 0x80; }},
    // Sound tracks: bits 0-6 of the value.
    {"/T1", true, "", nullptr, [](Settings& s) { s.PlayerOpenFlags = (s.PlayerOpenFlags & ~kTracks) | 0x2000; }},
    {"/T0", true, "", nullptr, [](Settings& s) { s.PlayerOpenFlags &= ~kTracks; }},
    {"/T133", true, "", nullptr, [](Settings& s) { s.PlayerOpenFlags = (s.PlayerOpenFlags & ~kTracks) | (5u << 13); }},
    // Height scaling.
    {"/A0", true, "", [](Settings& s) { s.PlayerOpenFlags |= 0x300000; },
     [](Settings& s) { s.PlayerOpenFlags &= ~0x300000u; }},
    {"/A-1", true, "", [](Settings& s) { s.PlayerOpenFlags |= 0x200000; }, [](Settings&) {}},
    {"/A255", true, "", [](Settings& s) { s.PlayerOpenFlags |= 0x200000; }, [](Settings&) {}},
    {"/A254", true, "", [](Settings& s) { s.PlayerOpenFlags |= 0x200000; },
     [](Settings& s) { s.PlayerOpenFlags &= ~0x300000u; }},
    {"/A1", true, "", [](Settings& s) { s.PlayerOpenFlags |= 0x200000; },
     [](Settings& s) { s.PlayerOpenFlags = (s.PlayerOpenFlags & ~0x300000u) | 0x100000; }},
    {"/A2", true, "", nullptr, [](Settings& s) { s.PlayerOpenFlags |= 0x200000; }},
    {"/A3", true, "", nullptr, [](Settings& s) { s.PlayerOpenFlags |= 0x300000; }},
    // Video type.
    {"/V0", true, "", nullptr, [](Settings&) {}},
    {"/V5", true, "", nullptr, [](Settings&) {}},
    {"/V384", true, "", nullptr, [](Settings& s) { s.DisplayFlags |= 0x20; }},
    {"/V256", true, "", nullptr, [](Settings& s) { s.DisplayFlags |= 0x40; }},
    {"/V129", true, "", nullptr, [](Settings& s) { s.DisplayFlags |= 0x80 | 22; }},
    {"/V4", true, "", [](Settings& s) { s.DisplayFlags |= 0x16; }, [](Settings& s) { s.DisplayFlags = 25; }},
    {"/V386", true, "", nullptr, [](Settings& s) { s.DisplayFlags |= 0x20 | 23; }},
    {"/V-1", true, "", nullptr, [](Settings& s) { s.DisplayFlags |= 0x20; }},
    // Window style.
    {"/I2", true, "", [](Settings& s) { s.DisplayFlags |= 0x4200; }, [](Settings& s) { s.DisplayFlags = 0xC200; }},
    {"/I1", true, "", [](Settings& s) { s.DisplayFlags |= 0x200; }, [](Settings& s) { s.DisplayFlags = 0xC000; }},
    {"/I3", true, "", nullptr, [](Settings& s) { s.DisplayFlags = 0x200; }},
    {"/I4", true, "", nullptr, [](Settings& s) { s.DisplayFlags = 0x4200; }},
    {"/I9", true, "", [](Settings& s) { s.DisplayFlags |= 0xC200; }, [](Settings& s) { s.DisplayFlags = 0; }},
    {"/I255", true, "", [](Settings& s) { s.DisplayFlags |= 0xC200; }, [](Settings&) {}},
    // Sound only forces the "Standard" type.
    {"/O /V4", true, "", nullptr, [](Settings& s) { s.SoundOnly = 1, s.DisplayFlags = 0x18; }},
    {"/O", true, "", [](Settings& s) { s.DisplayFlags = 0x16; }, [](Settings& s) { s.SoundOnly = 1, s.DisplayFlags = 0x18; }},
    // Read speed adds and removes its open flag.
    {"/M1000", true, "", nullptr,
     [](Settings& s) { s.SimulatedReadSpeed = 1000, s.PlayerOpenFlags |= 0x800; }},
    {"/M0", true, "", [](Settings& s) { s.SimulatedReadSpeed = 5, s.PlayerOpenFlags |= 0x800; },
     [](Settings& s) { s.SimulatedReadSpeed = 0, s.PlayerOpenFlags &= ~0x800u; }},
    // The rest, one by one.
    {"/E4096 /U7 /D2 /H240 /W320", true, "", nullptr,
     [](Settings& s) {
         s.ExtraBuffer = 4096, s.DisabledControls = 7, s.DisplayResolution = 2;
         s.StretchWidth = 320, s.StretchHeight = 240;
     }},
    {"/S /K /Q /J /B /C /G /N", true, "", nullptr,
     [](Settings& s) {
         // Eight switches, eight changes: four fields become 1, and two bits are added in each
         // flag word. The bits are or-ed in, so the track bits set by default stay.
         s.ShowSummary = s.ShowDifferences = s.FrameInCaption = s.KeepPlayingUnfocused = 1;
         s.DisplayFlags |= 0x1100;
         s.PlayerOpenFlags |= 0x500;
     }},
    {"/@", true, "", nullptr, [](Settings& s) { s.NoMmx = 1; }},
    {"", true, "", [](Settings& s) { s.NoMmx = 1; }, [](Settings& s) { s.NoMmx = 0; }},
    {"/R2", true, "", nullptr, [](Settings& s) { s.RemapOption = 2; }},
    {"/R258", true, "", nullptr, [](Settings& s) { s.RemapOption = 2; }},
    {"", true, "", [](Settings& s) { s.RemapOption = 1; }, [](Settings& s) { s.RemapOption = 0; }},
    // Digits beyond 32 bits wrap.
    {"/X4294967297", true, "", nullptr, [](Settings& s) { s.WindowX = 1; }},
    {"/X-4294967295", true, "", nullptr, [](Settings& s) { s.WindowX = 1; }},
    {"/E99999999999", true, "", nullptr, [](Settings& s) { s.ExtraBuffer = 1215752191; }},
};

class SwitchTest : public PlayerTest, public ::testing::WithParamInterface<SwitchCase> {};

// Order matters here: the starting state goes into the live PlayerSettings, the copy is taken
// next, and only then does the parse run. Taken later, the copy would already hold the parser's
// changes and could hide a wrong one.
TEST_P(SwitchTest, FillsSettingsAndLeavesTheNames) {
    const SwitchCase& c = GetParam();
    if (c.before) c.before(PlayerSettings);
    Settings want = PlayerSettings;
    // ParseSwitches cuts the switches out of the text in place, so it needs a writable copy.
    char text[kCommandTextSize];
    std::strcpy(text, c.text);

    bool accepted = ParseSwitches(text);

    ASSERT_EQ(c.accepted, accepted) << c.text;
    // A refused text must show the usage box. Its settings are not compared, so the table says
    // nothing about fields changed before the refusal.
    if (!accepted) {
        EXPECT_TRUE(UsageShown()) << c.text;
        return;
    }
    EXPECT_TRUE(RecordedBoxes().empty()) << c.text;
    EXPECT_STREQ(c.rest, text);
    c.expect(want);
    ExpectSameSettings(want, PlayerSettings, c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchTest, ::testing::ValuesIn(kSwitchCases));

TEST_F(PlayerTest, FreshSettingsHoldTheInitialValues) {
    const Settings& s = PlayerSettings;
    EXPECT_EQ(-1, s.WindowX);
    EXPECT_EQ(-1, s.WindowY);
    EXPECT_EQ(-1, s.ExtraBuffer);
    EXPECT_EQ(1, s.LoopCount);
    EXPECT_EQ(-1, s.FrameRateOption);
    // All seven track bits start switched on, which is why the /T rows clear kTracks before adding
    // their own.
    EXPECT_EQ(0xFE000u, s.PlayerOpenFlags);
    EXPECT_EQ(0u, s.DisplayFlags);
    EXPECT_EQ(1, s.ShowInformation);
}

TEST_F(PlayerTest, DirectSoundSwitchTakesTheDriversAnswer) {
    char text[kCommandTextSize] = "a /z";
    ASSERT_TRUE(ParseSwitches(text));
    EXPECT_STREQ("a", text);
    // The result depends on the machine, so the expected value comes from the driver call instead
    // of a constant.
    EXPECT_EQ(QuorbUseDirectSound(nullptr), PlayerSettings.UseDirectSound);
}

// The self-play prefix is parsed first; its number switches become the
// defaults of the command line's own, and its other flags are set for good,
// but /R, /@ and /Z are assigned again by the second parse.
TEST_F(PlayerTest, SelfPlayPrefixGivesTheDefaults) {
    char slot[kCommandTextSize] = ":95232 /X10 /F-66 /T3 /R1 /@ /S /L";
    ASSERT_TRUE(ParseSwitches(slot));
    EXPECT_STREQ(":95232", slot);
    EXPECT_EQ(-6600, PlayerSettings.FrameRateOption);

    // PlayerSettings is not reset in between, so numbers this text leaves out come from the first
    // parse: X stays 10 while Y becomes 5.
    char combined[kCommandTextSize] = ":95232 /Y5";
    ASSERT_TRUE(ParseSwitches(combined));
    const Settings& s = PlayerSettings;
    EXPECT_EQ(10, s.WindowX);
    EXPECT_EQ(5, s.WindowY);
    EXPECT_EQ(-6600, s.FrameRateOption);
    EXPECT_EQ(3u << 13, s.PlayerOpenFlags & kTracks);
    // /R1 and /@ were given only in the prefix; the second parse lacks them and writes 0 back.
    EXPECT_EQ(0, s.RemapOption);
    EXPECT_EQ(0, s.NoMmx);
    EXPECT_EQ(1, s.ShowSummary);
    EXPECT_EQ(-1, s.LoopCount);

    char overridden[kCommandTextSize] = ":95232 /X20 /T1";
    ASSERT_TRUE(ParseSwitches(overridden));
    EXPECT_EQ(20, PlayerSettings.WindowX);
    // The new track value has to replace the carried 3. Or-ing it in would not do, since 3 | 1 is
    // still 3.
    EXPECT_EQ(1u << 13, PlayerSettings.PlayerOpenFlags & kTracks);
}

// A rate of a few milliseconds per frame carried over from the prefix is
// not scaled a second time.
TEST_F(PlayerTest, CarriedFrameRateIsNotScaledAgain) {
    char slot[kCommandTextSize] = "/F-10";
    ASSERT_TRUE(ParseSwitches(slot));
    ASSERT_EQ(-1000, PlayerSettings.FrameRateOption);
    // -1000 itself lies between -2 and -1500, so typed as /F-1000 it would be multiplied to
    // -100000. The number alone cannot tell a carried rate from a typed one; scaling has to depend
    // on the switch being present in this text.
    char combined[kCommandTextSize] = "a";
    ASSERT_TRUE(ParseSwitches(combined));
    EXPECT_EQ(-1000, PlayerSettings.FrameRateOption);
}

// The first /P is followed by x, so it is no complete switch. The scan moves on, cuts out the
// second one and leaves the blank before it; the next call finds only /Px and fails.
TEST_F(PlayerTest, FlagSwitchScanGoesOnAfterAMismatch) {
    char text[] = "/Px /P";
    EXPECT_TRUE(TakeFlagSwitch(text, 'p'));
    EXPECT_STREQ("/Px ", text);
    EXPECT_FALSE(TakeFlagSwitch(text, 'P'));
}

// 99 is the fallback, returned when no usable number follows the letter, and the text then stays
// as it was. "/L /L7" skips the bare switch and takes 7. The number ends at the first non-digit,
// so /L0x10 gives 0 and leaves x10, while a plus sign or a second minus makes the form invalid.
TEST_F(PlayerTest, NumberSwitchForms) {
    struct Case {
        const char* text;
        int32_t value;
        const char* rest;
    } cases[] = {
        {"/L3x", 3, "x"},      {"a/l-12 b", -12, "a b"}, {"/L-", 99, "/L-"},
        {"/L--3", 99, "/L--3"}, {"/L+3", 99, "/L+3"},    {"/L /L7", 7, "/L "},
        {"/L0x10", 0, "x10"},  {"", 99, ""},
    };
    for (const Case& c : cases) {
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(c.value, TakeNumberSwitch(text, 'L', 99)) << c.text;
        EXPECT_STREQ(c.rest, text) << c.text;
    }
}

TEST_F(PlayerTest, UsageTextHasThirtyLinesOneForEachSwitch) {
    std::string text = kUsageText;
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    ASSERT_EQ(30u, lines.size());
    EXPECT_EQ("  SYNTAX: QuorbPly <Quorb1 Quorb2...> [/Switches]", lines[0]);
    EXPECT_EQ("  Switches:", lines[1]);
    std::string letters;
    // Entries 2 to 28 describe one switch each, 27 in all; entry 29 continues the text for /V and
    // has no letter of its own. The letter sits at column 5, a tab at column 8 and the dash at
    // column 9.
    for (size_t i = 2; i < 29; ++i) {
        ASSERT_EQ("    /", lines[i].substr(0, 5)) << i;
        EXPECT_EQ('\t', lines[i][8]) << i;
        EXPECT_EQ("- ", lines[i].substr(9, 2)) << i;
        letters += lines[i][5];
    }
    EXPECT_EQ("PLFTSXYBMEGUNCOKAZQIJRWH@DV", letters);
    EXPECT_EQ("        \t    Add 128 for interlaced, 256 for smoothing, or 384 for no DirectDraw.", lines[29]);
    // The text must not end in a line break; only its last two characters are searched.
    EXPECT_EQ(std::string::npos, text.find('\n', text.size() - 2));
}

TEST_F(PlayerTest, ShowUsageIsAPlainBoxWithTheVersionCaption) {
    ShowUsage();
    ASSERT_EQ(1u, RecordedBoxes().size());
    const RecordedBox& box = RecordedBoxes()[0];
    EXPECT_EQ(0u, box.caption.find("QuorbPlay  V 3.1r - "));
    EXPECT_GT(box.caption.size(), std::strlen("QuorbPlay  V 3.1r - "));
    EXPECT_EQ(std::string(" SYNTAX: QuorbPly"), box.message.substr(0, 17));
    EXPECT_FALSE(box.error);
}

}  // namespace

namespace {

// Arbitrary command texts of the full buffer size: parsing and walking the
// list stay inside the buffers (the sanitizer build watches) and always end.
TEST_F(PlayerTest, ArbitraryTextsStayInsideTheirBuffers) {
    const char alphabet[] = "//--0123456789lLfFtTaAvViIxX@#\"\",, \t.\\:pq\x7F\xE9";
    // A fixed seed makes the texts the same in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The upper half of the state is used, because the low bits of such a generator repeat after
    // short periods.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 20000; ++round) {
        ResetPlayerSettings();
        RecordedBoxes().clear();
        char text[kCommandTextSize];
        size_t length = next() % kCommandTextSize;
        // sizeof counts the closing zero of the alphabet, which must not be drawn: it would end
        // the text early.
        for (size_t i = 0; i < length; ++i) text[i] = alphabet[next() % (sizeof alphabet - 1)];
        text[length] = 0;
        if (!ParseSwitches(text)) continue;
        // A slash that no switch used up makes the parse fail, so accepted text has none.
        ASSERT_EQ(nullptr, std::strchr(text, '/'));
        char list[kFileListSize];
        if (!CopyBoundedText(list, sizeof list, text)) continue;
        char name[kFileNameSize];
        int names = 0;
        for (NextFileName(name, list); name[0]; NextFileName(name, list)) {
            // Each name should use up at least one character of the list, so this count bounds the
            // walk and turns an endless loop into a failure.
            ASSERT_LT(++names, int(kFileListSize));
            AddDefaultExtension(name);
            // Checked after the extension step, since that can make the name longer.
            ASSERT_LT(std::strlen(name), kFileNameSize);
        }
    }
}

}  // namespace
