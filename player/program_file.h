// The program's own file, which can carry a video appended to it.
#pragma once

#include <cstdint>

constexpr uint32_t kProgramPathSize = 4096;

// The path of the running program's file (/proc/self/exe, the module file
// name on Win32); false when the system cannot tell.
bool ProgramFilePath(char* path, uint32_t capacity);
// Tests that are not the player itself name the file that stands for it;
// null returns to the running program's own file.
void SetProgramFileOverride(const char* path);
