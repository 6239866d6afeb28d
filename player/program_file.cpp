/*
 * Gives the path of the running program's file as the system reports it, or the path set by
 * SetProgramFileOverride when that is not empty.
 */
#include "player/program_file.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string& Override() {
    static std::string path;
    return path;
}

}  // namespace

void SetProgramFileOverride(const char* path) { Override() = path ? path : ""; }

bool ProgramFilePath(char* path, uint32_t capacity) {
    if (capacity == 0) return false;
    if (!Override().empty()) return std::snprintf(path, capacity, "%s", Override().c_str()) < int(capacity);
#ifdef _WIN32
    DWORD length = GetModuleFileNameA(nullptr, path, capacity);
    return length != 0 && length < capacity;
#else
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t length = readlink("/proc/self/exe", path, capacity - 1);
    if (length <= 0) return false;
    path[length] = 0;
    return true;
#endif
}
