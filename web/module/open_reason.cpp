#include "web/module/open_reason.h"

#include <vector>

#include "container/container.h"
#include "platform/platform.h"

namespace {

// The decoder's diagnostic lines of the current open, without "\r\n".
std::vector<std::string> openLines;

void KeepLine(const char* text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (openLines.size() < 64) openLines.push_back(line);
}

// The decoder's reason, past its lines that only trace the call.
std::string Reason() {
    std::string reason;
    for (const std::string& line : openLines)
        if (line.rfind("QuorbOpen", 0) != 0) reason = line;
    return reason;
}

}  // namespace

Quorb* OpenForPage(const std::string& name, uint32_t flags, std::string* message) {
    FileHandle probe = FileOpenForReading(name.c_str());
    if (probe == kInvalidFile) {
        *message = name + " could not be read.";
        return nullptr;
    }
    uint8_t magic[4] = {};
    uint32_t got = FileRead(probe, magic, 4);
    FileClose(probe);
    // Not a Quorbel file at all: say so rather than call it damaged.
    if (got < 4 || magic[0] != 'Q' || magic[1] != 'R' || magic[2] != 'B' || magic[3] != '2') {
        *message = name + " is not a Quorbel video file.";
        return nullptr;
    }

    // The decoder's lines are caught only while it opens; 0x1000 keeps the
    // profile from being read again.
    openLines.clear();
    SetDebugSink(KeepLine);
    DebugLevel = 0x1001;
    Quorb* handle = QuorbOpen(name.c_str(), flags, 0);
    DebugLevel = 0x1000;
    SetDebugSink(nullptr);
    if (handle) return handle;
    std::string reason = Reason();
    *message = name + " is damaged and cannot be played" + (reason.empty() ? "." : " (" + reason + ").");
    return nullptr;
}

std::string DamagedAtFrame(const std::string& name, uint32_t frame) {
    return name + " ends early or is damaged at frame " + std::to_string(frame + 1) + ".";
}
