// What the Linux player's arguments ask for beside playing: --help, -h and
// --version, and switch values it refuses before playing (a size it could
// not show, a frame it would wait hours for).
#pragma once

#include <string>

enum class ProgramRequest { Play, Help, Version };

// The first of --help, -h or --version among the arguments, else Play.
ProgramRequest FindProgramRequest(int count, const char* const* arguments);

// Stretch sizes (/W, /H) from 1 to 16384.
constexpr long long kLargestStretch = 16384;

// False, with a message for the terminal, when a /W, /H or /F value lies
// outside what the player can play.
bool SwitchValuesUsable(int count, const char* const* arguments, std::string* why);

// The usage text for standard output, with plain line ends.
std::string UsageForTerminal();
// The version line.
std::string VersionLine();
