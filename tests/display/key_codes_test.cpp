/*
 * Feeds hand-made window events to TranslateKeyEvent and compares the single code that comes back.
 * The result depends on the event type, the key and the modifiers together, so the same key number
 * can give different codes or none.
 */
#include <gtest/gtest.h>

#include "display/key_codes.h"

namespace {

WindowEvent Event(WindowEventType type, uint32_t code, bool shift = false, bool ctrl = false, bool alt = false) {
    WindowEvent event{};
    event.type = type;
    event.code = code;
    event.shift = shift;
    event.ctrl = ctrl;
    event.altContext = alt;
    return event;
}

TEST(KeyCodes, Translation) {
    using T = WindowEventType;
    // Function keys F1 to F10 (112 to 121) map to runs of ten: from 208 plain, 218 with Shift, 228
    // with Ctrl and 238 with Alt. Ctrl+F10 is thus 228 + 9 = 237. The navigation keys and
    // Shift+Tab add 128, so Page Up is 33 + 128 = 161. A close request gives 241, the value this
    // scheme has for Alt+F4.
    struct Case {
        const char* what;
        WindowEvent event;
        uint32_t code;
    } cases[] = {
        {"Enter", Event(T::Character, 13), 13},
        {"Escape", Event(T::Character, 27), 27},
        {"a character's low byte", Event(T::Character, 0x1E9), 0xE9},
        {"Tab", Event(T::Character, 9), 9},
        {"Shift+Tab", Event(T::Character, 9, true), 137},
        {"F1", Event(T::KeyDown, 112), 208},
        {"Shift+F1", Event(T::KeyDown, 112, true), 218},
        {"Ctrl+F1", Event(T::KeyDown, 112, false, true), 228},
        {"Ctrl+Shift+F1: Shift wins", Event(T::KeyDown, 112, true, true), 218},
        {"Ctrl+F10", Event(T::KeyDown, 121, false, true), 237},
        {"Page Up", Event(T::KeyDown, 33), 161},
        {"Down", Event(T::KeyDown, 40), 168},
        {"Insert", Event(T::KeyDown, 45), 173},
        {"Delete", Event(T::KeyDown, 46), 174},
        {"a letter key down has no code", Event(T::KeyDown, 65), kNoKeyCode},
        {"F11 has no code", Event(T::KeyDown, 122), kNoKeyCode},
        {"plain F10", Event(T::SystemKeyDown, 121), 217},
        {"Alt+F10", Event(T::SystemKeyDown, 121, false, false, true), 247},
        {"Alt+F1", Event(T::SystemKeyDown, 112, false, false, true), 238},
        {"Alt+F9", Event(T::SystemKeyDown, 120, false, false, true), 246},
        {"Alt+letter", Event(T::SystemKeyDown, 65, false, false, true), kNoKeyCode},
        {"close request", Event(T::CloseRequest, 0), 241},
        {"paint", Event(T::Paint, 0), kNoKeyCode},
    };
    for (const Case& c : cases) EXPECT_EQ(TranslateKeyEvent(c.event), c.code) << c.what;
}

}  // namespace
