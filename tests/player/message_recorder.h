// Catches the player's message boxes instead of showing them, and starts
// each test from fresh settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/command_line.h"
#include "player/messages.h"
#include "player/posix_arguments.h"
#include "quorb/quorb.h"

// The texts are copied into strings, so they can be read after the caller's buffer is gone. The
// owner is only a pointer to compare.
struct RecordedBox {
    void* owner;
    std::string caption;
    std::string message;
    bool error;
};

inline std::vector<RecordedBox>& RecordedBoxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

inline void RecordBox(void* owner, const char* caption, const char* message, bool error) {
    RecordedBoxes().push_back({owner, caption, message, error});
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlayerSettings();
        ClearArgumentNames();
        MessageBoxes = MessageBoxState{};
        SetMessageSink(RecordBox);
        RecordedBoxes().clear();
    }
    void TearDown() override {
        // Drops a caption or a controller window set by the test, which may be the address of one
        // of its locals.
        MessageBoxes = MessageBoxState{};
        ClearArgumentNames();
    }
    static bool UsageShown() {
        // ShowMessage drops one leading space, hence the + 1. A second box of whatever kind makes
        // this false.
        return RecordedBoxes().size() == 1 && RecordedBoxes()[0].message == kUsageText + 1;
    }
};
