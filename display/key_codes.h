// One-byte key codes of the player window's queue, and how window-system
// key messages become them.
#pragma once

#include <cstdint>

#include "display/window_event.h"

constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t kKeyPeriod = 46;
constexpr uint32_t kKeyShiftTab = 137;
constexpr uint32_t kKeyCloseRequest = 241;
constexpr uint32_t kKeyAltF10 = 247;

// No code for this message.
constexpr uint32_t kNoKeyCode = 0xFFFFFFFFu;

// The code a key message produces, or kNoKeyCode.
uint32_t TranslateKeyEvent(const WindowEvent& event);
