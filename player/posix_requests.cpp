/*
 * Reads the raw arguments for what is settled before playing. FindProgramRequest looks for
 * whole-word requests; SwitchValuesUsable parses the numbers of /W, /H and /F and stops at the
 * first one out of range, leaving its message in why. Both pass over null arguments.
 */
#include "player/posix_requests.h"

#include <cstring>

#include "player/command_line.h"
#include "player/file_checks.h"

namespace {

// The value of a switch argument such as "-w640", "/W640" or "-f-66"; false
// when the argument is not that switch with digits.
bool SwitchValue(const char* argument, char letter, long long* value) {
    // Setting bit 0x20 folds the case, so W and w match.
    if ((argument[0] != '/' && argument[0] != '-') || (argument[1] | 0x20) != (letter | 0x20)) return false;
    const char* p = argument + 2;
    bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    // Once the value reaches 2 to the 40th, further digits are read but not added, which rules out
    // overflow while the value stays far above the size limit.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < (1LL << 40)) v = v * 10 + (*p - '0');
    if (*p != 0) return false;
    *value = negative ? -v : v;
    return true;
}

// A frame time in 10-microsecond units for a /F value, as the command line
// reads it: -1500 to -2 are milliseconds, other negative values hundredths
// of a millisecond, positive ones frames per second.
long long FrameTimeOf(long long f) {
    // -66 is 66 ms, so 6600 units; -2000 is 2000 units, or 20 ms; 15 frames per second give 100000
    // / 15 = 6666.
    if (f >= -1500 && f <= -2) return -f * 100;
    if (f < 0) return -f;
    return f == 0 ? 0 : 100000 / f;
}

}  // namespace

ProgramRequest FindProgramRequest(int count, const char* const* arguments) {
    for (int i = 0; i < count; ++i) {
        const char* a = arguments[i];
        if (!a) continue;
        // The match is on the whole argument, so -h200 remains a height switch.
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) return ProgramRequest::Help;
        if (!std::strcmp(a, "--version")) return ProgramRequest::Version;
    }
    return ProgramRequest::Play;
}

bool SwitchValuesUsable(int count, const char* const* arguments, std::string* why) {
    for (int i = 0; i < count; ++i) {
        const char* a = arguments[i];
        if (!a) continue;
        long long v = 0;
        for (char letter : {'W', 'H'}) {
            if (SwitchValue(a, letter, &v) && (v < 1 || v > kLargestStretch)) {
                *why = std::string(a) + ": /" + letter + " takes a " + (letter == 'W' ? "width" : "height") +
                       " from 1 to 16384 pixels";
                return false;
            }
        }
        if (SwitchValue(a, 'F', &v) && v >= -1 && v <= 0) continue;
        // For example, -f-7000000 means 7000000 units, which is 70 seconds, and is refused.
        if (SwitchValue(a, 'F', &v) && FrameTimeOf(v) > kLongestFrameTime) {
            *why = std::string(a) + ": a frame would last more than 60 seconds";
            return false;
        }
    }
    return true;
}

std::string UsageForTerminal() {
    std::string text = std::string(kUsageCaption) + "\n\n";
    for (const char* p = kUsageText; *p; ++p)
        if (*p != '\r') text += *p;
    // The key list has to start on a line of its own.
    if (text.empty() || text.back() != '\n') text += '\n';
    text += "\n  Linux player keys: space pause, Enter step, comma step back (paused),\n"
            "  Right/Left 5 s, Up/Down 60 s, Home start, PageUp/PageDown or period\n"
            "  previous/next file, 9/0 volume down/up, m mute, s save the frame shown,\n"
            "  Escape quit.\n"
            "  Exit status: 0 all files played, 1 a file failed or was damaged,\n"
            "  2 a malformed command line.\n";
    return text;
}

std::string VersionLine() { return "quorbply (QuorbPlay) 3.1r\n"; }
