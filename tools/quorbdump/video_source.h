// Where a video named on the command line lies: a plain file, a video
// inside a holder file ("FILE:OFFSET"), or a self-playing program made by
// quorbselfplay, whose slot names the offset of the video appended to it.
#pragma once

#include <cstdint>
#include <string>

struct VideoSource {
    std::string path;     // the file to open
    uint64_t offset = 0;  // where the video's header lies in it
};

// Fills source from a name. False with the reason (without the file name)
// for a program whose slot names no video, or for an offset past the end of
// its file. Anything else is handed on as a plain file, so that the usual
// checks name what is wrong with it.
bool ResolveVideoSource(const std::string& name, VideoSource* source, std::string* error);

// The offset a slot text names (":95232 /L" gives 95232); -1 for a text
// that does not start with ':' and a number.
int64_t SlotVideoOffset(const char* text, size_t length);
