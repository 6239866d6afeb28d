/*
 * Maps a window event to a one-byte key code by adding a fixed offset for each group of keys,
 * keeping no state between calls.
 */
#include "display/key_codes.h"

uint32_t TranslateKeyEvent(const WindowEvent& event) {
    uint32_t key = event.code;
    switch (event.type) {
        case WindowEventType::Character:
            if (key == 9 && event.shift) return kKeyShiftTab;
            return key & 0xFF;
        case WindowEventType::KeyDown:
            // With the Windows code 112 for F1, plain F1 gives 208, Shift+F1 218 and Ctrl+F1 228,
            // so the three groups of ten do not overlap. Shift wins when both are held.
            if (key >= kVirtualKeyF1 && key <= kVirtualKeyF10) {
                if (event.shift) return key + 106;
                if (event.ctrl) return key + 116;
                return key + 96;
            }
            if ((key >= kVirtualKeyPageUp && key <= kVirtualKeyDown) || key == kVirtualKeyInsert ||
                key == kVirtualKeyDelete)
                return key + 128;
            return kNoKeyCode;
        case WindowEventType::SystemKeyDown:
            // Plain F10 arrives as a system key; only Alt+F10 has a code of its own.
            if (key == kVirtualKeyF10) return event.altContext ? kKeyAltF10 : key + 96;
            // These follow on from the Ctrl group: 238 for F1 up to 246 for F9, just below
            // kKeyAltF10.
            if (key >= kVirtualKeyF1 && key <= kVirtualKeyF9) return key + 126;
            return kNoKeyCode;
        case WindowEventType::CloseRequest:
            return kKeyCloseRequest;
        default:
            return kNoKeyCode;
    }
}
