// The tests' display back-end: a virtual screen of a chosen colour depth
// and static colours that records everything presented to it, with keys,
// focus changes and other programs' windows scripted by the caller.
// ConfigureHeadlessDisplay installs it in place of the process's back-end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/display_driver.h"

extern const DisplayDriver RecordingDisplayDriver;

struct HeadlessConfig {
    DisplayDevice device;
    uint8_t systemPalette[256 * 3];  // red, green, blue; static colours at both ends
    bool fullScreenOpens = true;     // the full-screen window can be made
    bool fullScreenActive = true;    // it starts active
    bool displayMemory = true;       // the direct kind's display memory is mapped
    bool windowOpens = true;         // the player window can be made
    int32_t resolutionResult = 1;    // what SetResolution answers
    HeadlessConfig();
};

// One present: the rectangles drawn together, or a full-screen send.
struct HeadlessPresent {
    bool fullScreen = false;
    std::vector<DrawRect> rects;
};

struct HeadlessMessage {
    uintptr_t window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t copyCode;         // WM_COPYDATA: dwData
    uint32_t copySize;         // cbData
    std::string copyText;      // the data up to its first zero
};

struct HeadlessWindow {
    int32_t x, y, width, height;
    WindowLook look;
    std::string title;
    bool shown = false;
};

// Everything the virtual screen saw, for the caller to inspect.
struct HeadlessRecord {
    std::vector<HeadlessPresent> presents;
    std::vector<std::string> titles;          // every title set, in order
    std::vector<int32_t> resolutions;         // every SetResolution mode
    std::vector<HeadlessMessage> messages;    // sent to other programs' windows
    std::vector<std::string> boxes;           // message boxes: caption, "|", message
    uint32_t palettesMade = 0;
    uint32_t fullScreenPalettes = 0;
    uint8_t lastPalette[256 * 4] = {};        // the last palette object's entries
    std::vector<uint8_t> client;              // the window's client area, 8-bit
    uint32_t clientWidth = 0, clientHeight = 0;
    const GraphicsBuffer* windowBuffer = nullptr;  // as the player window last named it
};

// Starts the headless back-end afresh with this configuration, forgetting
// every window, event and record.
void ConfigureHeadlessDisplay(const HeadlessConfig& config);
HeadlessRecord& HeadlessRecorded();
HeadlessWindow* HeadlessPlayerWindow();  // null when none is open

// Scripted input, queued as the window system would deliver it.
void HeadlessTypeCharacter(uint32_t character, bool shift = false);
void HeadlessPressKey(uint32_t virtualKey, bool shift = false, bool ctrl = false);
void HeadlessSystemKey(uint32_t virtualKey, bool altContext);
void HeadlessRequestClose();
void HeadlessSetFocus(bool focused);

// Runs once at every pump (after the queued events are delivered), so a
// script can react to what has been shown so far.
void SetHeadlessPumpHook(std::function<void()> hook);
// Runs instead of giving up the processor while the player polls; a test
// moves its clock here. Null gives the processor up for real.
void SetHeadlessIdleHook(std::function<void()> hook);

// Another program's window: its title and what it answers to a message.
void HeadlessAddWindow(uintptr_t handle, const std::string& title, intptr_t answer);
