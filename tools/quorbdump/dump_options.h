// The command line of quorbdump: a command name, the file, an output where
// the command writes one, and the options shared by the commands.
#pragma once

#include <cstdint>
#include <string>

struct DumpOptions {
    std::string command;  // info, md5, frames, audio, thumbnail
    std::string file;
    std::string output;   // frames: the folder; audio: the WAV file; thumbnail: the PNG
    uint32_t loops = 1;   // passes through the file
    uint32_t scaling = 0; // the open flags' height scaling field
    uint32_t extraBuffer = 0xFFFFFFFFu;  // automatic
    int32_t track = -1;   // audio: the track to write
    uint32_t size = 256;  // thumbnail: its longer side
    bool help = false;
};

// Fills options from argv; false with a message saying what is wrong.
bool ParseDumpOptions(int argc, char** argv, DumpOptions* options, std::string* error);

extern const char kDumpUsage[];
