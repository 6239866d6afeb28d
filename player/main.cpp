// quorbply: the player program. Everything but the entry point is in the
// core library; this only hands the command line to the start-up.
#include "player/command_line.h"
#include "player/posix_arguments.h"
#include "player/startup.h"

#ifdef QUORB_HAVE_SDL_SOUND
#include "player/sdl_wave_device.h"
#endif

#ifdef _WIN32
#include <windows.h>

// A windowed program: the system passes the command line without the
// program name, as the start-up expects it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState) {
    return StartUp(instance, previous, commandLine ? commandLine : "", showState);
}

#else

#include <cstdio>
#include <string>

#include "player/exit_status.h"
#include "player/posix_requests.h"

int main(int argc, char** argv) {
#ifdef QUORB_HAVE_SDL_SOUND
    // The decoder library plays to the null device unless told otherwise.
    InstallWaveDevice(&kSdlWaveDevice);
#endif
    switch (FindProgramRequest(argc - 1, argv + 1)) {
        case ProgramRequest::Help: std::fputs(UsageForTerminal().c_str(), stdout); return kExitPlayed;
        case ProgramRequest::Version: std::fputs(VersionLine().c_str(), stdout); return kExitPlayed;
        case ProgramRequest::Play: break;
    }
    std::string why;
    if (!SwitchValuesUsable(argc - 1, argv + 1, &why)) {
        std::fprintf(stderr, "quorbply: %s\n", why.c_str());
        return kExitBadCommandLine;
    }
    // Each argument becomes part of the command text the start-up expects;
    // the controller switch is Win32's own and is dropped here.
    char commandText[kCommandTextSize];
    if (!BuildPosixCommandText(commandText, argc - 1, argv + 1)) {
        ShowUsage();
        return kExitBadCommandLine;
    }
    StartUp(nullptr, nullptr, commandText, 0);
    return PlayerExitStatus();
}

#endif
