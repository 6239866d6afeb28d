// The player's command text: the switches that fill PlayerSettings, the
// file list left behind once they are removed, and the text routines the
// play loop walks that list with.
#pragma once

#include <cstdint>

#include "player/command_text.h"

// Every option the command text can set, in one process-wide record. The
// open-flag and display-flag words go unchanged to QuorbOpen and to the
// player window.
struct PlayerSettingsRecord {
    int32_t WindowX = -1;  // -1: default placement
    int32_t WindowY = -1;
    uint32_t SimulatedReadSpeed = 0;
    int32_t ExtraBuffer = -1;  // -1: automatic
    int32_t LoopCount = 1;
    int32_t FrameRateOption = -1;  // -1: the file's own rate
    int32_t DisabledControls = 0;
    uint8_t ShowSummary = 0;
    uint8_t SoundOnly = 0;
    uint8_t ShowDifferences = 0;
    uint8_t FrameInCaption = 0;
    uint32_t PlayerOpenFlags = 0xFE000;  // all seven audio tracks
    uint32_t DisplayFlags = 0;
    uint8_t UseDirectSound = 0;
    uint8_t RemapOption = 0;
    uint8_t KeepPlayingUnfocused = 0;
    int32_t StretchWidth = 0;  // 0: no stretching
    int32_t StretchHeight = 0;
    int32_t DisplayResolution = 0;  // 0: leave the display mode alone
    uint8_t NoMmx = 0;
    uint8_t ShowInformation = 1;
};

extern PlayerSettingsRecord PlayerSettings;

// Back to the values of a fresh process (tests, and nothing else).
void ResetPlayerSettings();

// DisplayFlags bits the switches set.
constexpr uint32_t kDisplayVideoTypeMask = 0x1F;
constexpr uint32_t kDisplayNoDirectDraw = 0x20;
constexpr uint32_t kDisplaySmoothing = 0x40;
constexpr uint32_t kDisplayInterlaced = 0x80;
constexpr uint32_t kDisplayDoubleBuffer = 0x100;
constexpr uint32_t kDisplayStyleMask = 0xC200;
constexpr uint32_t kDisplayKeepBuffer = 0x1000;

// Takes every recognised switch out of text (in place) into PlayerSettings.
// False, after the usage text has been shown, when a "/" is left over.
bool ParseSwitches(char* text);

// "/letter" followed by the end, a blank or one of "!" to "/": removed, true.
bool TakeFlagSwitch(char* text, char letter);
// "/letter" with a signed decimal number: removed, the number; else fallback.
int32_t TakeNumberSwitch(char* text, char letter, int32_t fallback);
// As TakeNumberSwitch, telling whether the switch was there at all.
bool FindNumberSwitch(char* text, char letter, int32_t* value);

// Moves the first name of list into name (kFileNameSize bytes), leaving the
// rest in list; name is empty when the list is.
void NextFileName(char* name, char* list);
// The dot that starts the extension of the last path component ("\" or ":"
// end a component, "/" does not), or null.
const char* FindExtension(const char* name);
// Appends kDefaultExtension to a name (kFileNameSize bytes) that has no
// extension and does not begin with ":". Names taken from a POSIX argument
// vector are final already and stay as they are. False when it would not
// fit; the name is then unchanged.
bool AddDefaultExtension(char* name);

// The usage text, and the box that shows it.
extern const char kUsageText[];
extern const char kUsageCaption[];
void ShowUsage();
