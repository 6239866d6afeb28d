// quorbply: takes the command line, opens each file it names and says what
// it found. The play loop takes this program's place later.
#include <cstdio>
#include <cstring>

#include "player/command_line.h"
#include "player/messages.h"
#include "player/posix_arguments.h"
#include "quorb/quorb.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// The raw command line without the program name, as the system's entry
// point would pass it.
const char* CommandLineArguments() {
    const char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (static_cast<unsigned char>(*p) > ' ') ++p;
    }
    while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
    return p;
}

}  // namespace
#endif

namespace {

bool TakeCommandText(char* commandText, int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    if (!CopyBoundedText(commandText, kCommandTextSize, CommandLineArguments())) return false;
    // The controller switch is the start-up's; this program has no controller.
    TakeNumberSwitch(commandText, '#', 0);
    TakeFlagSwitch(commandText, '#');
    return true;
#else
    return BuildPosixCommandText(commandText, argc - 1, argv + 1);
#endif
}

void OpenEachFile(const char* commandText) {
    char list[kFileListSize];
    char name[kFileNameSize];
    if (!CopyBoundedText(list, sizeof list, commandText)) {
        ShowUsage();
        return;
    }
    for (NextFileName(name, list); name[0] != 0; NextFileName(name, list)) {
        QuorbSetReadSpeed(PlayerSettings.SimulatedReadSpeed);
        QuorbSetFrameRate(PlayerSettings.FrameRateOption);
        Quorb* handle = nullptr;
        if (AddDefaultExtension(name))
            handle = QuorbOpen(name, PlayerSettings.PlayerOpenFlags, static_cast<uint32_t>(PlayerSettings.ExtraBuffer));
        if (!handle) {
            ShowMessage(nullptr, "  Error opening file: ", name, ".", true);
            return;
        }
        std::printf("%s: %u x %u, %u frames, frame time %u\n", name, unsigned(handle->Width),
                    unsigned(handle->Height), unsigned(handle->Frames), unsigned(handle->FrameTime));
        QuorbClose(handle);
    }
}

}  // namespace

int main(int argc, char** argv) {
    char commandText[kCommandTextSize];
    if (!TakeCommandText(commandText, argc, argv)) {
        ShowUsage();
        return 1;
    }
    if (!ParseSwitches(commandText)) return 1;
    if (commandText[0] == 0) {
        ShowUsage();
        return 1;
    }
    OpenEachFile(commandText);
    return 0;
}
