#include "open_video.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "container/container.h"
#include "platform/platform.h"

namespace {

// The decoder's diagnostic lines of the current open, without "\r\n".
std::vector<std::string> DiagnosticLines;

void KeepDiagnostic(const char* text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (DiagnosticLines.size() < 64) DiagnosticLines.push_back(line);
}

}  // namespace

void CatchDecoderDiagnostics() {
    SetDebugSink(KeepDiagnostic);
    DebugLevel = 0x1001;  // low byte 1: the decoder writes its lines
}

Quorb* OpenVideo(const std::string& path, uint32_t flags, uint32_t extraBuffer, std::string* error) {
    // The decoder only says it could not open the file; the system says why.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    std::fclose(probe);

    DiagnosticLines.clear();
    Quorb* handle = QuorbOpen(path.c_str(), flags, extraBuffer);
    if (handle) return handle;
    std::string reason;
    for (const std::string& line : DiagnosticLines)
        if (line.rfind("QuorbOpen", 0) != 0) reason = line;
    *error = reason.empty() ? "the decoder could not open it" : reason;
    return nullptr;
}
