// What the on-screen display says: the player feeds it the file, the
// position, the length and the volume and asks for it to be shown; a
// back-end that can draw over the picture shows it for a while. Nothing of
// it ever goes into the decoded buffer.
#pragma once

#include <cstdint>
#include <string>

constexpr uint64_t kOnScreenMilliseconds = 1500;

struct OnScreenFacts {
    std::string fileName;  // without its folders
    uint32_t positionMs = 0, lengthMs = 0;
    int32_t volumePercent = 100;
    bool muted = false;
    bool paused = false;
    uint32_t fileGeneration = 0;  // counts the files fed
    uint32_t showRequests = 0;    // counts the requests to show it
};
extern OnScreenFacts OnScreen;

// The player's side.
void SetOnScreenFile(const char* path, uint32_t lengthMs);
void SetOnScreenPosition(uint32_t positionMs);
void SetOnScreenVolume(int32_t percent, bool muted);
void SetOnScreenPaused(bool paused);
void ShowOnScreenDisplay();

// "00:12 / 01:30"; with hours ("1:02:03 / 2:00:00") once the length has any.
std::string FormatPlayTime(uint32_t positionMs, uint32_t lengthMs);
// The two lines shown: the file name, then the times and the volume.
std::string OnScreenNameLine();
std::string OnScreenStatusLine();
// The window title for the one the player asked for: the plain default
// caption gains the file name ("QuorbPlay - name.Qrb"); any other stays.
std::string TitleWithFileName(const char* title);
// False when QUORB_NO_OSD=1 turns the display off.
bool OnScreenDisplayWanted();

// When the display is up, on a clock the caller gives (milliseconds).
class OnScreenTimer {
public:
    // Whether it shows at `now`; a request made since the last call
    // starts it again.
    bool Visible(uint64_t now);
    void Hide() { until_ = 0; }

private:
    uint32_t seenRequests_ = 0;
    uint64_t until_ = 0;
};
