// quorbdump: inspects Quorbel files through the player's own decoder.
// Commands are chosen by name from one table.
#include <cstdio>
#include <string>

#include "check_command.h"
#include "commands.h"
#include "dump_options.h"
#include "open_video.h"
#ifdef QUORBDUMP_EXPORT
#include "export_command.h"
#endif

namespace {

struct Command {
    const char* name;
    bool (*run)(const DumpOptions&, std::FILE*, std::string*);
};

constexpr Command kCommands[] = {
    {"info", RunInfo},
    {"md5", RunMd5},
    {"frames", RunFrames},
    {"audio", RunAudio},
    {"thumbnail", RunThumbnail},
};

}  // namespace

int main(int argc, char** argv) {
#ifdef QUORBDUMP_EXPORT
    // export has options of its own.
    if (argc > 1 && std::string(argv[1]) == "export") {
        CatchDecoderDiagnostics();
        return RunExport(argc - 2, argv + 2);
    }
#endif
    // check takes any number of files and none of the options.
    if (argc >= 2 && std::string(argv[1]) == "check") return RunCheck(argc - 2, argv + 2, stdout);
    DumpOptions options;
    std::string error;
    if (!ParseDumpOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quorbdump: %s (try quorbdump --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kDumpUsage, stdout);
        return 0;
    }
    CatchDecoderDiagnostics();
    for (const Command& command : kCommands) {
        if (options.command != command.name) continue;
        bool done = command.run(options, stdout, &error);
        bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
        if (done && written) return 0;
        if (done) error = "cannot write the results";
        std::fprintf(stderr, "quorbdump: %s: %s\n", options.file.c_str(), error.c_str());
        return 1;
    }
    return 2;  // the options admit only the commands above
}
