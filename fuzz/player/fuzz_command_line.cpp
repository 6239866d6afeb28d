// Any bytes as the player's command line and self-play slot:
// [slot text] 0 [word] 0 [word] ... The first byte's low bit chooses how the
// words arrive: as a POSIX argument vector, or joined by blanks into one
// command text as Windows hands it over. Then the slot is applied, the
// switches parsed and the file list walked name by name as the play loop
// does, every buffer exactly as large as the player's own.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/command_line.h"
#include "player/messages.h"
#include "player/posix_arguments.h"
#include "player/self_play.h"

namespace {

void DropBox(void*, const char*, const char*, bool) {}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size && parts.size() <= kMaxArgumentNames + 8; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ResetPlayerSettings();
    ClearArgumentNames();
    SetMessageSink(DropBox);
    std::vector<std::string> parts = Split(data + 1, size - 1);
    if (!WriteSelfPlayText(parts[0].c_str())) return 0;

    std::vector<char> commandText(kCommandTextSize, 0);
    if (data[0] & 1) {
        std::string joined;
        for (size_t i = 1; i < parts.size(); ++i) joined += (i > 1 ? " " : "") + parts[i];
        if (joined.size() >= kCommandTextSize) return 0;
        std::memcpy(commandText.data(), joined.c_str(), joined.size() + 1);
    } else {
        std::vector<const char*> words;
        for (size_t i = 1; i < parts.size(); ++i) words.push_back(parts[i].c_str());
        if (!BuildPosixCommandText(commandText.data(), int(words.size()), words.data())) return 0;
    }

    std::vector<char> combined(kSelfPlayTextSize, 0);
    char* text = commandText.data();
    int32_t slot = ApplySelfPlaySlot(text, combined.data());
    if (slot < 0) return 0;
    if (slot > 0) text = combined.data();
    if (!ParseSwitches(text)) return 0;

    std::vector<char> list(kFileListSize, 0), name(kFileNameSize, 0);
    if (!CopyBoundedText(list.data(), kFileListSize, text)) return 0;
    for (int i = 0; i < 2 * int(kMaxArgumentNames); ++i) {
        NextFileName(name.data(), list.data());
        if (name[0] == 0) break;
        AddDefaultExtension(name.data());
        FindExtension(name.data());
    }
    ClearArgumentNames();
    WriteSelfPlayText("");
    return 0;
}
