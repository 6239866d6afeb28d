/*
 * Holds the facts for the on-screen display in the global OnScreen and turns them into text. The
 * setters just store values or raise counters; nothing is drawn here. Each OnScreenTimer compares
 * the request counter with the last one it saw, so several viewers can react to one request
 * without clearing it for each other.
 */
#include "display/on_screen_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

OnScreenFacts OnScreen;

namespace {

const char kDefaultTitle[] = "QuorbPlay";

// Accepts both separators, so a mixed path like a\b/c.Qrb gives c.Qrb; a path ending in a
// separator gives an empty name.
const char* WithoutFolders(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// For 3723 seconds with hours: 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, giving 1:02:03.
void AppendTime(std::string* text, uint32_t seconds, bool hours) {
    char part[24];
    if (hours)
        std::snprintf(part, sizeof part, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(part, sizeof part, "%02u:%02u", seconds / 60, seconds % 60);
    *text += part;
}

}  // namespace

// Volume, mute and pause carry over to the new file, and no display request is made.
void SetOnScreenFile(const char* path, uint32_t lengthMs) {
    OnScreen.fileName = WithoutFolders(path ? path : "");
    OnScreen.lengthMs = lengthMs;
    OnScreen.positionMs = 0;
    ++OnScreen.fileGeneration;
}

void SetOnScreenPosition(uint32_t positionMs) { OnScreen.positionMs = positionMs; }
void SetOnScreenVolume(int32_t percent, bool muted) {
    OnScreen.volumePercent = percent;
    OnScreen.muted = muted;
}
void SetOnScreenPaused(bool paused) { OnScreen.paused = paused; }
void ShowOnScreenDisplay() { ++OnScreen.showRequests; }

std::string FormatPlayTime(uint32_t positionMs, uint32_t lengthMs) {
    // Either time reaching an hour switches both, so the two halves keep the same form.
    // Milliseconds are cut off, not rounded: 12,999 shows as 00:12.
    bool hours = lengthMs >= 3600u * 1000u || positionMs >= 3600u * 1000u;
    std::string text;
    AppendTime(&text, positionMs / 1000, hours);
    text += " / ";
    AppendTime(&text, lengthMs / 1000, hours);
    return text;
}

std::string OnScreenNameLine() { return OnScreen.fileName; }

std::string OnScreenStatusLine() {
    std::string line = FormatPlayTime(OnScreen.positionMs, OnScreen.lengthMs);
    line += OnScreen.muted ? std::string("   Muted") : "   Volume " + std::to_string(OnScreen.volumePercent) + "%";
    if (OnScreen.paused) line += "   Paused";
    return line;
}

std::string TitleWithFileName(const char* title) {
    if (!title) return {};
    if (std::strcmp(title, kDefaultTitle) != 0 || OnScreen.fileName.empty()) return title;
    return std::string(kDefaultTitle) + " - " + OnScreen.fileName;
}

bool OnScreenDisplayWanted() {
    const char* off = std::getenv("QUORB_NO_OSD");
    // Just the exact value 1 turns it off.
    return !(off && std::strcmp(off, "1") == 0);
}

// A request first seen at 10,000 sets until_ to 11,500, so it shows at 11,499 but no longer at
// 11,500. Time runs from this call, not from the request.
bool OnScreenTimer::Visible(uint64_t now) {
    if (OnScreen.showRequests != seenRequests_) {
        seenRequests_ = OnScreen.showRequests;
        until_ = now + kOnScreenMilliseconds;
    }
    return now < until_;
}
