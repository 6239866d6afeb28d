// The command line of quorbdump export: one file to one output, or many
// files and folders into a folder (--to).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ExportFormat { Gif, Webm, Y4m };

struct ExportOptions {
    std::vector<std::string> inputs;  // one file, or files and folders with --to
    std::string output;               // the output file, "-" for Y4M on standard output
    std::string folder;               // --to
    ExportFormat format = ExportFormat::Gif;
    bool formatGiven = false;
    int32_t track = -1;       // -1: the first present track
    bool loop = false;        // GIF: loop even without a ring frame
    bool lossless = false;    // WebM: VP9 lossless
    bool chroma444 = false;   // Y4M: 4:4:4 instead of 4:2:0
    bool force = false;       // replace existing outputs
    uint32_t scaling = 0;     // the open flags' height scaling field
    uint32_t jobs = 0;        // batch: 0 for one per processor
    bool help = false;
};

// argv from the word after "export". False with a message on a wrong line.
bool ParseExportOptions(int argc, char** argv, ExportOptions* options, std::string* error);

// The format an output name asks for by its extension; false for others.
bool FormatOfName(const std::string& name, ExportFormat* format);
const char* FormatExtension(ExportFormat format);

extern const char kExportUsage[];
