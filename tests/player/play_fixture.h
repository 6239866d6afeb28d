// Each play loop test starts a fresh process's player on the headless
// screen with the scripted decoder, and records the message boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/recording_display.h"
#include "display/player_window.h"
#include "fake_decoder.h"
#include "message_recorder.h"
#include "player/command_line.h"
#include "player/messages.h"
#include "player/play_loop.h"
#include "player/posix_arguments.h"
#include "player/program_file.h"
#include "player/self_play.h"
#include "player/startup.h"
#include "player/summary_report.h"

// Resets the player's global state, then lets a test run a command text and read what came of it.
// The order in a test is AddVideo, then AtEveryPump if keys or focus changes are needed, then
// Play, which returns only when playing has ended.
class PlayTest : public ::testing::Test {
protected:
    // Idle polls after which a test that never ends is stopped.
    static constexpr uint32_t kIdleLimit = 200000;

    // Tests that run a table of cases call this again for each case, so it has to work repeatedly
    // and not just on a fresh fixture.
    void SetUp() override {
        ResetPlayerSettings();
        ResetPlayLoop();
        ResetStartUp();
        ResetPlayerWindow();
        ClearArgumentNames();
        MessageBoxes = MessageBoxState{};
        SetMessageSink(RecordBox);
        RecordedBoxes().clear();
        LastPlayback = LastPlaybackRecord{};
        WriteSelfPlayText("");
        SetProgramFileOverride(nullptr);
        ConfigureHeadlessDisplay(HeadlessConfig{});
        // Empties the scripted videos, so AddVideo has to come after SetUp.
        UseFakeDecoder();
        SetHeadlessIdleHook([this] { Idle(); });
        idles_ = 0;
    }
    void TearDown() override {
        ResetPlayerWindow();
        PlayerDecoder = RealDecoderCalls();
        MessageBoxes = MessageBoxState{};
        WriteSelfPlayText("");
        SetProgramFileOverride(nullptr);
        ConfigureHeadlessDisplay(HeadlessConfig{});
    }

    // Runs PlayFiles on a copy of text; returns what is left of the text.
    std::string Play(const char* text) {
        // PlayFiles edits its text, so it gets a copy. The zero fill and the one byte held back
        // keep the copy terminated even when a long text is cut.
        char commandText[kCommandTextSize] = {};
        std::strncpy(commandText, text, sizeof commandText - 1);
        PlayFiles(commandText);
        return commandText;
    }

    // As the POSIX program does with its arguments (names may hold "/").
    std::string PlayArguments(const std::vector<std::string>& arguments) {
        std::vector<const char*> pointers;
        for (const std::string& a : arguments) pointers.push_back(a.c_str());
        char commandText[kCommandTextSize] = {};
        // An ASSERT would not compile here, as it returns without a value.
        EXPECT_TRUE(BuildPosixCommandText(commandText, int(pointers.size()), pointers.data()));
        PlayFiles(commandText);
        return commandText;
    }

    // Calls script at every pump until it returns true; then no more.
    void AtEveryPump(std::function<bool()> script) {
        // The flag lives inside the hook, which stays installed but no longer calls the script
        // once that has returned true. Locals the script captures by reference must outlive Play.
        SetHeadlessPumpHook([script, done = false]() mutable {
            if (!done) done = script();
        });
    }

    static std::vector<std::string> Decodes() { return FakeCalls("decode "); }
    static std::vector<std::string> Opens() { return FakeCalls("open "); }

    static std::vector<std::string> Repeat(const std::vector<std::string>& part, int times) {
        std::vector<std::string> all;
        for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    static std::vector<std::string> FrameDecodes(const std::string& name, uint32_t frames) {
        std::vector<std::string> decodes;
        for (uint32_t f = 0; f < frames; ++f) decodes.push_back("decode " + name + " " + std::to_string(f));
        return decodes;
    }
    // The name is the one opened, extension included: "a" in a command text needs "a.Qrb" here.
    // The whole entry is replaced, so set other fields such as readError afterwards.
    static void AddVideo(const std::string& name, uint32_t frames, uint32_t waitPolls = 2) {
        FakeVideo video;
        video.frames = frames;
        video.waitPolls = waitPolls;
        Fake().videos[name] = video;
    }
    static bool InformationShown() {
        for (const RecordedBox& box : RecordedBoxes())
            if (box.caption == kInformationCaption) return true;
        return false;
    }

    uint32_t idles_ = 0;

private:
    void Idle() {
        // Equality makes this act once. The controls are enabled first, because a test with /U may
        // have switched Escape off and the player would go on waiting.
        if (++idles_ == kIdleLimit) {
            ADD_FAILURE() << "the player kept waiting";
            PlayerSettings.DisabledControls = 0;
            HeadlessTypeCharacter(27);
        }
    }
};
