// A scripted decoder for the play loop: files of a chosen frame count that
// open, decode, advance and wait as told, and a log of every call made.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "player/decoder_calls.h"

struct FakeVideo {
    uint32_t frames = 3;
    uint32_t width = 64, height = 32;
    uint32_t waitPolls = 2;  // polls of QuorbMustWait before each frame is due
    bool readError = false;  // frames count on past the end without wrapping
};

struct FakeHandle {
    Quorb record{};
    std::string name;
    uint32_t waitLeft = 0;
    uint32_t decodes = 0;
    bool rectPending = false;
};

struct FakeDecoderState {
    std::map<std::string, FakeVideo> videos;  // by the name opened, ":n" for the program file
    std::vector<std::string> log;
    std::vector<std::unique_ptr<FakeHandle>> open;
    uint32_t decodes = 0;      // frames decoded, all files
    int32_t soundOnResult = 1;
    FileHandle lastProgramFile = kInvalidFile;
    uint32_t openFlags = 0;
};

FakeDecoderState& Fake();
// Installs the scripted decoder with no videos and an empty log.
void UseFakeDecoder();

// The log entries that start with prefix.
std::vector<std::string> FakeCalls(const std::string& prefix);
