// What the process tells its caller at the end (the Linux player's exit
// status): 0 when every file played, 1 when a file could not be opened or
// was found damaged, 2 for a command line that could not be used.
#pragma once

constexpr int kExitPlayed = 0;
constexpr int kExitFileFailed = 1;
constexpr int kExitBadCommandLine = 2;

// Keeps the worse of the status so far and this one.
void NoteExitStatus(int status);
int PlayerExitStatus();
// Back to a fresh process (tests).
void ResetExitStatus();
