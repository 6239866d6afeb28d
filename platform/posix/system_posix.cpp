// Clock, debugger output, profile and yielding on POSIX systems.
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

uint32_t SystemClockMilliseconds() {
    timespec now{};
    // The monotonic clock does not jump when the system's date is set, so differences between
    // readings stay usable.
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying, then cut to 32, so the count wraps after about 49.7
    // days; 5 s and 250000000 ns give 5250.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SystemDebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

namespace {

std::string Trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    // Equal lengths let the loop index both strings by n alone.
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads the leading integer of text the way the Windows profile does:
// optional sign, decimal digits, anything after them ignored.
bool ParseProfileNumber(const std::string& text, int32_t* value) {
    const char* p = text.c_str();
    char* end = nullptr;
    long parsed = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no digits. "12abc" gives 12, while "abc" returns false
    // and leaves *value untouched.
    if (end == p) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool ReadIniValue(const std::string& path, const char* section, const char* key, int32_t* value) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    bool inSection = false, found = false;
    char line[512];
    while (!found && std::fgets(line, sizeof line, file)) {
        std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        // Text passing both tests has at least two characters, so size() - 2 cannot wrap; "[ Name
        // ]" gives "Name".
        if (text.front() == '[' && text.back() == ']') {
            inSection = EqualsIgnoringCase(Trimmed(text.substr(1, text.size() - 2)), section);
            continue;
        }
        size_t equals = text.find('=');
        if (!inSection || equals == std::string::npos) continue;
        // A matching key whose value is no number leaves found false, so the scan goes on and the
        // first line that parses wins.
        if (EqualsIgnoringCase(Trimmed(text.substr(0, equals)), key))
            found = ParseProfileNumber(Trimmed(text.substr(equals + 1)), value);
    }
    std::fclose(file);
    return found;
}

}  // namespace

int32_t ProfileInt(const char* section, const char* key, int32_t fallback) {
    std::string variable = "QUORBEL_";
    // The section plays no part in the variable's name, so equal keys in different sections share
    // one variable.
    for (const char* p = key; *p; ++p) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    int32_t value = fallback;
    // A variable without a leading number is passed over and the ini file is tried next.
    if (const char* env = std::getenv(variable.c_str()); env && ParseProfileNumber(env, &value)) return value;

    std::string folder;
    // An empty XDG_CONFIG_HOME counts as unset; with HOME missing too, folder stays empty and no
    // file is opened.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    if (!folder.empty() && ReadIniValue(folder + "/quorbel.ini", section, key, &value)) return value;
    return fallback;
}

void YieldBriefly() {
    // 1000000 ns is one millisecond; a signal may end the sleep sooner, which a polling loop
    // tolerates.
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}
