/*
 * Runs the player from a command text to the end of playing and checks what it asked of the
 * decoder, the display and the message boxes. A test scripts its videos, may install a pump script
 * that sends keys, close requests or focus changes, and calls Play; the call log, decode counts
 * and boxes are compared mostly afterwards. Scripts move in stages set by decode counts and count
 * pumps instead of time, so a pause is shown by many pumps without a new decode.
 */
#include <cstring>

#include "display/key_codes.h"
#include "play_fixture.h"

namespace {

class PlayLoopTest : public PlayTest {};

// A single file loops by the decoder wrapping to frame 0 on the same handle, which is why its
// summary counts all 3 * 3 = 9 frames.
TEST_F(PlayLoopTest, OneFileLoopsWithoutBeingReopened) {
    AddVideo("a.Qrb", 3);
    Play("a /L3");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open a.Qrb"}));
    EXPECT_EQ(Decodes(), Repeat(FrameDecodes("a.Qrb", 3), 3));
    EXPECT_EQ(FakeCalls("close "), (std::vector<std::string>{"close a.Qrb"}));
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, 9u);
    EXPECT_TRUE(InformationShown());
}

// With more than one file each pass opens and closes them again: 3 passes of 2 files make 6
// closes, and the decodes follow the order of the list.
TEST_F(PlayLoopTest, SeveralFilesLoopAsAList) {
    AddVideo("a.Qrb", 2);
    AddVideo("b.Qrb", 2);
    Play("a b /L3");
    EXPECT_EQ(Opens(), Repeat({"open a.Qrb", "open b.Qrb"}, 3));
    std::vector<std::string> pass = FrameDecodes("a.Qrb", 2);
    for (const std::string& d : FrameDecodes("b.Qrb", 2)) pass.push_back(d);
    EXPECT_EQ(Decodes(), Repeat(pass, 3));
    EXPECT_EQ(FakeCalls("close ").size(), 6u);
}

// A file whose reads failed counts its frames on past the last one instead
// of wrapping; looping it must still end.
TEST_F(PlayLoopTest, AFileThatStopsWrappingStillEnds) {
    AddVideo("a.Qrb", 3);
    // Set after AddVideo, which would replace the whole entry.
    Fake().videos["a.Qrb"].readError = true;
    Play("a /L3");
    EXPECT_EQ(Fake().decodes, 5u);  // frames 0, 1, 2; then each further pass is one frame
    EXPECT_EQ(FakeCalls("close ").size(), 1u);
}

TEST_F(PlayLoopTest, EndlessLoopUntilEscape) {
    AddVideo("a.Qrb", 3);
    AtEveryPump([] {
        // The tenth frame is the first of the fourth pass (3 + 3 + 3 + 1). That the count is still
        // 10 at the end shows that Escape stops before another decode.
        if (Fake().decodes < 10) return false;
        HeadlessTypeCharacter(kKeyEscape);
        return true;
    });
    std::string left = Play("a /L");
    EXPECT_EQ(Fake().decodes, 10u);
    EXPECT_EQ(Opens().size(), 1u);
    EXPECT_EQ(FakeCalls("summary "), (std::vector<std::string>{"summary a.Qrb"}));
    EXPECT_EQ(FakeCalls("close ").size(), 1u);
    EXPECT_EQ(left, "");
    EXPECT_TRUE(InformationShown());  // the end of playing still follows
}

TEST_F(PlayLoopTest, CloseRequestQuitsLikeEscape) {
    AddVideo("a.Qrb", 3);
    AddVideo("b.Qrb", 3);
    AtEveryPump([] {
        // Asked for during a's second frame: a is cut short, b is never opened and the second pass
        // does not begin.
        if (Fake().decodes < 2) return false;
        HeadlessRequestClose();
        return true;
    });
    Play("a b /L2");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open a.Qrb"}));
    EXPECT_EQ(Fake().decodes, 2u);
}

TEST_F(PlayLoopTest, PeriodSkipsToTheNextFileUnlessDisabled) {
    struct Case {
        const char* text;
        // The period is switched off by the bit worth 2 in /U. The 5 is 4 + 1 and leaves it
        // working, so b stops after one frame there as it does without the switch.
        uint32_t framesOfB;
    } cases[] = {{"a b c", 1}, {"a b c /U2", 3}, {"a b c /U5", 1}};
    for (const Case& c : cases) {
        // Clears the log and the videos of the case before, so the counts below belong to this
        // case alone.
        SetUp();
        for (const char* name : {"a.Qrb", "b.Qrb", "c.Qrb"}) AddVideo(name, 3);
        AtEveryPump([] {
            // Waits for b's first frame, so that the key falls within b and not within a.
            if (FakeCalls("decode b.Qrb").empty()) return false;
            HeadlessTypeCharacter(kKeyPeriod);
            return true;
        });
        Play(c.text);
        EXPECT_EQ(FakeCalls("decode a.Qrb").size(), 3u) << c.text;
        EXPECT_EQ(FakeCalls("decode b.Qrb").size(), c.framesOfB) << c.text;
        EXPECT_EQ(FakeCalls("decode c.Qrb").size(), 3u) << c.text;
        EXPECT_EQ(FakeCalls("close b.Qrb").size(), 1u) << c.text;
    }
}

TEST_F(PlayLoopTest, AllControlsDisabled) {
    AddVideo("a.Qrb", 4);
    AddVideo("b.Qrb", 2);
    AtEveryPump([] {
        // All the input arrives during the first frame. The full 4 + 2 = 6 decodes show that
        // nothing was skipped or ended, and the lack of sound calls that Space did not pause.
        if (Fake().decodes < 1) return false;
        HeadlessTypeCharacter(kKeySpace);
        HeadlessTypeCharacter(kKeyPeriod);
        HeadlessTypeCharacter(kKeyEscape);
        HeadlessRequestClose();
        HeadlessTypeCharacter(kKeyEnter);
        HeadlessTypeCharacter('x');
        return true;
    });
    Play("a b /U7");
    EXPECT_EQ(Fake().decodes, 6u);
    EXPECT_TRUE(FakeCalls("sound").empty());
    EXPECT_EQ(PlayLoop.Paused, 0);
}

// Pauses after the first frame, steps one frame with Enter while paused,
// then resumes; counts what was decoded while it held.
TEST_F(PlayLoopTest, SpacePausesEnterStepsSpaceResumes) {
    AddVideo("a.Qrb", 5, 1);
    std::vector<uint32_t> held;
    int stage = 0, pumps = 0;
    AtEveryPump([&] {
        ++pumps;
        if (stage == 0 && Fake().decodes == 1) {
            HeadlessTypeCharacter(kKeySpace);
            stage = 1;
            pumps = 0;
        } else if (stage == 1 && pumps == 20) {
            // Twenty pumps are far more than the single wait poll of a frame, so a player that was
            // not paused would have decoded again by now.
            held.push_back(Fake().decodes);
            HeadlessTypeCharacter(kKeyEnter);
            stage = 2;
        } else if (stage == 2 && Fake().decodes == 2) {
            stage = 3;
            pumps = 0;
        } else if (stage == 3 && pumps == 20) {
            held.push_back(Fake().decodes);
            HeadlessTypeCharacter(kKeySpace);
            return true;
        }
        return false;
    });
    Play("a");
    EXPECT_EQ(held, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Fake().decodes, 5u);
    // Resuming from a pause passes -1, where the return of the focus passes 1. The single step in
    // between makes no sound call.
    EXPECT_EQ(FakeCalls("sound"), (std::vector<std::string>{"sound 0", "sound -1"}));
    EXPECT_EQ(PlayLoop.Paused, 0);
}

TEST_F(PlayLoopTest, EnterDoesNothingWhilePlaying) {
    AddVideo("a.Qrb", 3);
    AtEveryPump([] {
        // Sent at every pump, also between frames. The request must not be kept while playing, or
        // the next pause would begin with a step nobody asked for.
        HeadlessTypeCharacter(kKeyEnter);
        return Fake().decodes >= 3;
    });
    Play("a");
    EXPECT_EQ(Fake().decodes, 3u);
    EXPECT_EQ(PlayLoop.StepRequested, 0);
}

// The pause carries over from one file to the next. Frames 1 and 2 are a's, the second Enter moves
// on to b, whose first frame is decode 3, and there the player holds until Space.
TEST_F(PlayLoopTest, AFileThatStartsPausedStopsAfterItsFirstFrame) {
    AddVideo("a.Qrb", 2);
    AddVideo("b.Qrb", 3);
    std::vector<uint32_t> held;
    int stage = 0, pumps = 0;
    AtEveryPump([&] {
        ++pumps;
        if (stage == 0 && Fake().decodes == 1) {
            HeadlessTypeCharacter(kKeySpace);
            HeadlessTypeCharacter(kKeyEnter);  // shows a's last frame, still paused
            stage = 1;
        } else if (stage == 1 && Fake().decodes == 2) {
            HeadlessTypeCharacter(kKeyEnter);  // a ends; b opens paused
            stage = 2;
        } else if (stage == 2 && Fake().decodes == 3) {
            stage = 3;
            pumps = 0;
        } else if (stage == 3 && pumps == 20) {
            held.push_back(Fake().decodes);
            HeadlessTypeCharacter(kKeySpace);
            return true;
        }
        return false;
    });
    Play("a b");
    EXPECT_EQ(held, (std::vector<uint32_t>{3}));
    EXPECT_EQ(FakeCalls("decode b.Qrb").size(), 3u);
    // One sound off and one resume for both files: b opening paused does not repeat the call.
    EXPECT_EQ(FakeCalls("sound"), (std::vector<std::string>{"sound 0", "sound -1"}));
}

TEST_F(PlayLoopTest, FocusLossHoldsPlaybackUnlessToldToKeepPlaying) {
    struct Case {
        const char* text;
        std::vector<std::string> soundCalls;
        uint32_t decodedWhileAway;
    } cases[] = {
        {"a", {"sound 0", "sound 1"}, 2},
        {"a /J", {}, 4},
    };
    for (const Case& c : cases) {
        SetUp();
        AddVideo("a.Qrb", 4);
        uint32_t away = 0;
        int stage = 0, pumps = 0;
        AtEveryPump([&] {
            ++pumps;
            if (stage == 0 && Fake().decodes == 2) {
                HeadlessSetFocus(false);
                stage = 1;
                pumps = 0;
            } else if (stage == 1 && (pumps == 40 || Fake().decodes == 4)) {
                // Without /J the count stays at 2 and the 40 pumps run out. With /J playing goes
                // on, and the fourth decode ends the wait.
                away = Fake().decodes;
                HeadlessSetFocus(true);
                return true;
            }
            return false;
        });
        Play(c.text);
        EXPECT_EQ(away, c.decodedWhileAway) << c.text;
        EXPECT_EQ(FakeCalls("sound"), c.soundCalls) << c.text;
        EXPECT_EQ(Fake().decodes, 4u) << c.text;
    }
}

TEST_F(PlayLoopTest, SoundThatWillNotRestartKeepsThePlayerWaiting) {
    AddVideo("a.Qrb", 3);
    // A result of 0 tells the player that the sound did not start.
    Fake().soundOnResult = 0;
    int stage = 0, pumps = 0;
    AtEveryPump([&] {
        ++pumps;
        if (stage == 0 && Fake().decodes == 1) {
            HeadlessSetFocus(false);
            stage = 1;
            pumps = 0;
        } else if (stage == 1 && pumps == 5) {
            HeadlessSetFocus(true);  // the sound refuses to start again
            stage = 2;
            pumps = 0;
        } else if (stage == 2 && pumps == 20) {
            // The focus has been back for twenty pumps, yet no frame is decoded, as picture and
            // sound must go on together.
            EXPECT_EQ(Fake().decodes, 1u);
            Fake().soundOnResult = 1;
            return true;
        }
        return false;
    });
    Play("a");
    // The exact number depends on the pumps; more than two calls show that the player keeps asking
    // instead of giving up after one refusal.
    EXPECT_GT(FakeCalls("sound 1").size(), 2u);
    EXPECT_EQ(Fake().decodes, 3u);
}

TEST_F(PlayLoopTest, AMissingFileEndsPlaying) {
    AddVideo("a.Qrb", 2);
    AddVideo("c.Qrb", 2);
    // The file c exists, but the list ends at the missing b. The error box comes first and the
    // information box still follows, because a did play.
    Play("a b c");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open a.Qrb", "open b.Qrb"}));
    EXPECT_EQ(Decodes(), FrameDecodes("a.Qrb", 2));
    ASSERT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(RecordedBoxes()[0].message, " Error opening file: b.Qrb.");
    EXPECT_EQ(RecordedBoxes()[0].caption, "QuorbPlay");
    EXPECT_TRUE(RecordedBoxes()[0].error);
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, 2u);  // the file that played
    EXPECT_TRUE(InformationShown());
}

TEST_F(PlayLoopTest, NoReportWhenNothingPlayed) {
    Play("missing /S");
    // Just the error: with nothing played, neither the report of /S nor the information box
    // appears.
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].message, " Error opening file: missing.Qrb.");
}

TEST_F(PlayLoopTest, ReportInsteadOfTheInformationBox) {
    AddVideo("a.Qrb", 2);
    Play("a /S");
    // One box in all, so the report replaces the information box. The 1234 below is the peak rate
    // that the scripted decoder gives to each file it opens.
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "Quorbel Summary");
    EXPECT_NE(RecordedBoxes()[0].message.find("Total frames played: 2"), std::string::npos);
    EXPECT_NE(RecordedBoxes()[0].message.find("Highest one second data rate: 1234"), std::string::npos);
    EXPECT_NE(RecordedBoxes()[0].message.find("Display blitter: DIBSection"), std::string::npos);
}

TEST_F(PlayLoopTest, FrameNumbersInTheCaption) {
    AddVideo("a.Qrb", 3);
    Play("a /Q");
    // Titles count from 1, while the decoder's frame numbers start at 0.
    EXPECT_EQ(HeadlessRecorded().titles,
              (std::vector<std::string>{"QuorbPlay - Frame: 1", "QuorbPlay - Frame: 2", "QuorbPlay - Frame: 3"}));
}

TEST_F(PlayLoopTest, NoCaptionChangesWithoutTheSwitch) {
    AddVideo("a.Qrb", 3);
    Play("a");
    EXPECT_TRUE(HeadlessRecorded().titles.empty());
}

TEST_F(PlayLoopTest, SoundOnlyShowsAProgressBar) {
    AddVideo("a.Qrb", 4);
    bool small = true;
    // A value the check below would refuse, so the test cannot pass without having seen a buffer.
    uint8_t middleColour = 0xEE;
    AtEveryPump([&] {
        if (PlayerWindow.buffer) {
            // The buffer is one row of 160 pixels, whatever the size of the video.
            small = small && PlayerWindow.buffer->width == 160 && PlayerWindow.buffer->height == 1;
            // Colours take 4 bytes each, so this is the third byte of colour 100.
            middleColour = PlayerWindow.buffer->dibColors[100 * 4 + 2];
        }
        return false;
    });
    for (auto& h : Fake().videos) h.second.width = 64;
    Play("a /O");
    EXPECT_TRUE(small);
    EXPECT_EQ(middleColour, 0);  // the system's colour: no palette was set
    EXPECT_TRUE(FakeCalls("destination").empty());
    EXPECT_TRUE(FakeCalls("remap").empty());
    EXPECT_EQ(Fake().decodes, 4u);
    const HeadlessRecord& screen = HeadlessRecorded();
    ASSERT_EQ(screen.client.size(), 160u);
    // The last frame is number 3 of 4, and 3 * 160 / 4 = 120 is the last pixel in colour 9, which
    // makes 121 of them counting pixel 0.
    for (uint32_t x = 0; x < 160; ++x) ASSERT_EQ(screen.client[x], x < 121 ? 9 : 0) << x;
}

TEST_F(PlayLoopTest, SoundOnlyBarShowsOnAHighColourScreen) {
    HeadlessConfig highColour;
    highColour.device.bitsPerPixel = 16;
    ConfigureHeadlessDisplay(highColour);
    SetHeadlessIdleHook(nullptr);
    AddVideo("a.Qrb", 2);
    uint32_t bar = 0, background = 0;
    AtEveryPump([&] {
        if (PlayerWindow.buffer) {
            // Copies the 4 bytes of colour 9 as one number to compare, which avoids reading bytes
            // through a pointer of another type.
            std::memcpy(&bar, PlayerWindow.buffer->dibColors + 9 * 4, 4);
            std::memcpy(&background, PlayerWindow.buffer->dibColors, 4);
        }
        return false;
    });
    Play("a /O");
    // Colour 9 differs from the background's colour 0.
    EXPECT_NE(bar, background);
    EXPECT_TRUE(FakeCalls("remap").empty());
}

TEST_F(PlayLoopTest, ShowDifferencesClearsBeforeEveryFrame) {
    AddVideo("a.Qrb", 3);
    Play("a /K");
    // A whole cleared buffer, then the frame's rectangle, for every frame.
    EXPECT_EQ(HeadlessRecorded().presents.size(), 6u);
}

// How often the buffer's colours are remapped for each /R setting and screen depth. /R2 never
// remaps; /R1 also does so at 16 bits, where the default does not.
TEST_F(PlayLoopTest, PaletteAndRemapping) {
    HeadlessConfig highColour;
    highColour.device.bitsPerPixel = 16;
    struct Case {
        const char* text;
        HeadlessConfig screen;
        size_t remaps;
    } cases[] = {
        {"a", HeadlessConfig{}, 1},
        {"a /R1", HeadlessConfig{}, 1},
        {"a /R2", HeadlessConfig{}, 0},
        {"a", highColour, 0},
        // The buffer holds the stand-in system palette, not the file's.
        {"a /R1", highColour, 1},
        {"a /R2", highColour, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // Has to follow SetUp, which puts the default screen back.
        ConfigureHeadlessDisplay(c.screen);
        SetHeadlessIdleHook(nullptr);
        AddVideo("a.Qrb", 3);
        Play(c.text);
        // Three frames but at most one remap: the scripted decoder reports a new palette at frame
        // 0 only.
        EXPECT_EQ(FakeCalls("remap").size(), c.remaps) << c.text;
        if (c.remaps) {
            EXPECT_EQ(FakeCalls("remap")[0], "remap 256 6") << c.text;
        }
        // The destination is set once for the file, not for each frame.
        EXPECT_EQ(FakeCalls("destination").size(), 1u) << c.text;
    }
}

// The file is opened before the window. When the window fails, the file still gets its summary and
// its close, while b and the second pass are dropped.
TEST_F(PlayLoopTest, AWindowThatCannotOpenEndsPlaying) {
    HeadlessConfig noWindow;
    noWindow.windowOpens = false;
    ConfigureHeadlessDisplay(noWindow);
    AddVideo("a.Qrb", 2);
    AddVideo("b.Qrb", 2);
    std::string left = Play("a b /L2");
    EXPECT_EQ(Opens(), (std::vector<std::string>{"open a.Qrb"}));
    EXPECT_EQ(FakeCalls("summary "), (std::vector<std::string>{"summary a.Qrb"}));
    EXPECT_EQ(FakeCalls("close "), (std::vector<std::string>{"close a.Qrb"}));
    EXPECT_TRUE(Decodes().empty());
    ASSERT_FALSE(RecordedBoxes().empty());
    EXPECT_EQ(RecordedBoxes()[0].message, " Error opening graphics buffer.");
    EXPECT_TRUE(RecordedBoxes()[0].error);
    EXPECT_EQ(left, "");
}

TEST_F(PlayLoopTest, WrongCommandTextsShowTheUsage) {
    // These are turned down before a file is opened, even where a.Qrb exists. The usage is then
    // the only box, with no information box after it.
    for (const char* text : {"", "   ", "a /P /P", "a /T"}) {
        SetUp();
        AddVideo("a.Qrb", 2);
        Play(text);
        EXPECT_TRUE(Opens().empty()) << text;
        ASSERT_EQ(RecordedBoxes().size(), 1u) << text;
        EXPECT_EQ(RecordedBoxes()[0].message, kUsageText + 1) << text;
    }
}

TEST_F(PlayLoopTest, OptionsReachTheDecoderAndTheDisplay) {
    AddVideo("a.Qrb", 2);
    Play("a /@ /P /D2");
    EXPECT_EQ(FakeCalls("mmx"), (std::vector<std::string>{"mmx 0"}));
    EXPECT_EQ(Fake().openFlags, 0xFE000u | QUORB_OPEN_PRELOAD);
    // The whole list is compared: the 2 comes from /D2, and exactly one change to 0 has to follow
    // it.
    EXPECT_EQ(HeadlessRecorded().resolutions, (std::vector<int32_t>{2, 0}));
}

TEST_F(PlayLoopTest, StretchedWindow) {
    AddVideo("a.Qrb", 2);
    uint32_t shownWidth = 0;
    AtEveryPump([&] {
        // Sampled while playing, since there may be no buffer before the window opens or after it
        // closes.
        if (PlayerWindow.buffer) shownWidth = PlayerWindow.buffer->displayWidth;
        return false;
    });
    // The video is 64 by 32, so this doubles it both ways.
    Play("a /W128 /H64");
    EXPECT_EQ(shownWidth, 128u);
}

}  // namespace
