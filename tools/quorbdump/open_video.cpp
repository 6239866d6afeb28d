#include "open_video.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "container/container.h"
#include "platform/platform.h"
#include "tools/common/regular_file.h"
#include "video_source.h"

namespace {

// The decoder's diagnostic lines of the current open, without "\r\n".
std::vector<std::string> DiagnosticLines;

void KeepDiagnostic(const char* text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (DiagnosticLines.size() < 64) DiagnosticLines.push_back(line);
}

// Holder files opened for the handles reading from them: the container
// never closes a file it was handed.
std::map<Quorb*, FileHandle> HolderFiles;

std::string DecoderReason() {
    std::string reason;
    for (const std::string& line : DiagnosticLines)
        if (line.rfind("QuorbOpen", 0) != 0) reason = line;
    return reason.empty() ? "the decoder could not open it" : reason;
}

}  // namespace

void CatchDecoderDiagnostics() {
    SetDebugSink(KeepDiagnostic);
    DebugLevel = 0x1001;  // low byte 1: the decoder writes its lines
}

Quorb* OpenVideo(const std::string& name, uint32_t flags, uint32_t extraBuffer, std::string* error) {
    VideoSource source;
    if (!ResolveVideoSource(name, &source, error)) return nullptr;
    const std::string& path = source.path;
    // The decoder only says it could not open the file; the system says why.
    // It would also take a directory or a device for a file of some size.
    *error = quorbtools::RegularFileFault(path);
    if (!error->empty()) return nullptr;

    DiagnosticLines.clear();
    if (source.offset == 0) {
        Quorb* handle = QuorbOpen(path.c_str(), flags, extraBuffer);
        if (!handle) *error = DecoderReason();
        return handle;
    }
    FileHandle file = FileOpenForReading(path.c_str());
    if (file == kInvalidFile || FileSeek(file, int32_t(source.offset), SeekFrom::Begin) != source.offset) {
        if (file != kInvalidFile) FileClose(file);
        *error = "cannot be read at offset " + std::to_string(source.offset);
        return nullptr;
    }
    Quorb* handle = QuorbOpen(reinterpret_cast<const void*>(file), flags | QUORB_OPEN_FILE_HANDLE, extraBuffer);
    if (!handle) {
        FileClose(file);
        *error = DecoderReason();
        return nullptr;
    }
    HolderFiles[handle] = file;
    return handle;
}

void CloseVideo(Quorb* handle) {
    auto holder = HolderFiles.find(handle);
    QuorbClose(handle);
    if (holder == HolderFiles.end()) return;
    FileClose(holder->second);
    HolderFiles.erase(holder);
}
