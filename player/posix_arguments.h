// The command text on POSIX, where the program gets an argument vector and
// "/" separates path components.
//
// Each argument is one of:
//  - a file name: any argument that names an existing file, and every
//    argument that is not switch-shaped. It may hold blanks, quotes and "/".
//  - a switch: "/" or "-" and a switch letter (any case), then nothing, a run
//    of digits, or "-" and digits, e.g. "-l3", "/L3", "-p", "-f-66". The "-"
//    form is written as "/". ParseSwitches then judges it as on Windows, so
//    "-t" (no digits) or "-p3" still shows the usage text.
//  - the controller switch "/#" or "-#" (with or without digits): Win32's
//    own, dropped here without effect.
//  - any other argument beginning with "-" is an unknown switch: it becomes
//    "/?", which no switch takes, so the usage text is shown.
//
// A file name never enters the command text itself, so that a "/" in it
// cannot be read as a switch and its blanks cannot split it: the name is
// kept in a process-wide table and the command text carries a short token
// (0x7F and the table index) in its place. NextFileName turns each token
// back into its name (ExpandArgumentName), so the play loop sees real names.
//
// A name that names an existing file is kept as it is. Any other name whose
// last component has no extension gets ".Qrb"; on a case-sensitive file
// system ".qrb" is taken instead when only that file exists. Names beginning
// with ":" (a video inside the program file) are left alone. Empty arguments
// are skipped. The kept names are final: AddDefaultExtension leaves them be.
#pragma once

#include <cstdint>

// Most file names one command line can carry.
constexpr uint32_t kMaxArgumentNames = 64;

// Builds the command text (kCommandTextSize bytes) from the arguments after
// the program name. False, with the command text emptied, when the result
// or a name with its extension would not fit its buffer, or there are more
// than kMaxArgumentNames names; nothing is cut.
bool BuildPosixCommandText(char* commandText, int count, const char* const* arguments);

// Replaces a token made by BuildPosixCommandText with its file name, in
// place (capacity bytes). Any other name is left as it is.
void ExpandArgumentName(char* name, uint32_t capacity);

// True when name is one of the kept names (already final).
bool IsArgumentName(const char* name);

// Forgets every kept name.
void ClearArgumentNames();
