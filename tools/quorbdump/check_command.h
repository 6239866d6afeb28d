// The check command: walks every record and chunk of each file and prints
// each fault found, one "FILE: fault" line apiece ("FILE: no faults" for a
// sound file). Status 0 when every file is sound, 1 when any is not, 2
// without files.
#pragma once

#include <cstdio>

int RunCheck(int count, char** files, std::FILE* out);
