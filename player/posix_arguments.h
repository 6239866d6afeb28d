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
// cannot be read as a switch and its blanks cannot split it: the names are
// kept in a process-wide table, in order, and the command text carries one
// short token in their place: 0x7F, the first index, "-" and the last index,
// six digits each. NextFileName takes the names off that range one by one
// (TakeArgumentName), so the play loop sees real names, and the text stays
// short however many names there are. A lone "," is a name separator, as in
// "a , b", and names nothing.
//
// A name that names an existing file is kept as it is. Any other name whose
// last component has no extension gets ".Qrb"; on a case-sensitive file
// system ".qrb" is taken instead when only that file exists. Names beginning
// with ":" (a video inside the program file) are left alone. Empty arguments
// are skipped. The kept names are final: AddDefaultExtension leaves them be.
#pragma once

#include <cstdint>

// Most file names one command line can carry (the tokens have room for more).
constexpr uint32_t kMaxArgumentNames = 100000;

// Builds the command text (kCommandTextSize bytes) from the arguments after
// the program name. False, with the command text emptied, when the result
// or a name with its extension would not fit its buffer, or there are more
// than kMaxArgumentNames names; nothing is cut.
bool BuildPosixCommandText(char* commandText, int count, const char* const* arguments);

// When list starts with a range token made by BuildPosixCommandText: moves
// its first name into name (capacity bytes) and leaves the rest of the
// range in the list (the token keeps its length). False, and nothing
// changed, for any other list.
bool TakeArgumentName(char* name, uint32_t capacity, char* list);

// Replaces a single-name token (0x7F and a table index) with its file name,
// in place (capacity bytes). Any other name is left as it is.
void ExpandArgumentName(char* name, uint32_t capacity);

// True when name is one of the kept names (already final).
bool IsArgumentName(const char* name);

// Forgets every kept name.
void ClearArgumentNames();
