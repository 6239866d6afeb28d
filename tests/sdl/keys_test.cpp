// SDL key and text events against the key codes the player window queues.
#include <gtest/gtest.h>

#include <cstring>

#include "display/key_codes.h"
#include "display/sdl/sdl_keys.h"

namespace {

struct KeyCase {
    const char* name;
    SDL_Keycode key;
    uint16_t mod;
    uint32_t code;  // kNoKeyCode: nothing queued
};

// The codes one key press ends up as, after the display layer's translation.
std::vector<uint32_t> CodesFor(const SDL_Event& event) {
    WindowEvent out[kMaxEventsPerSdlEvent];
    int count = TranslateSdlKeyEvent(event, out, kMaxEventsPerSdlEvent);
    std::vector<uint32_t> codes;
    // A kNoKeyCode result is kept in the list, so an empty list means that TranslateSdlKeyEvent
    // itself produced no events.
    for (int i = 0; i < count; ++i) codes.push_back(TranslateKeyEvent(out[i]));
    return codes;
}

// Only the key symbol and the modifiers are filled in; the scancode and all else stay zero.
SDL_Event KeyDown(SDL_Keycode key, uint16_t mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

// The function keys count up from F1 at 208, with 10 added for Shift, 20 for Ctrl and 30 for Alt:
// Alt+F9 is 208 + 8 + 30 = 246. Shift wins over Ctrl, and Shift+F10 keeps the plain 217.
const KeyCase kKeyCases[] = {
    {"Enter", SDLK_RETURN, 0, 13},
    {"KeypadEnter", SDLK_KP_ENTER, 0, 13},
    {"Escape", SDLK_ESCAPE, 0, 27},
    {"Tab", SDLK_TAB, 0, 9},
    {"ShiftTab", SDLK_TAB, KMOD_LSHIFT, 137},
    {"CtrlA", SDLK_a, KMOD_LCTRL, 1},
    {"F1", SDLK_F1, 0, 208},
    {"ShiftF1", SDLK_F1, KMOD_LSHIFT, 218},
    {"CtrlF1", SDLK_F1, KMOD_RCTRL, 228},
    {"CtrlShiftF1", SDLK_F1, KMOD_LCTRL | KMOD_LSHIFT, 218},
    {"AltF1", SDLK_F1, KMOD_LALT, 238},
    {"AltF9", SDLK_F9, KMOD_LALT, 246},
    {"F10", SDLK_F10, 0, 217},
    {"ShiftF10", SDLK_F10, KMOD_LSHIFT, 217},
    {"AltF10", SDLK_F10, KMOD_LALT, 247},
    {"AltF4", SDLK_F4, KMOD_LALT, 241},
    {"PageUp", SDLK_PAGEUP, 0, 161},
    {"Down", SDLK_DOWN, 0, 168},
    {"Home", SDLK_HOME, 0, 164},
    {"Insert", SDLK_INSERT, 0, 173},
    {"Delete", SDLK_DELETE, 0, 174},
    {"F11", SDLK_F11, 0, kNoKeyCode},
    {"AltLeft", SDLK_LEFT, KMOD_LALT, kNoKeyCode},
};

class SdlKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyTest, KeyPressGivesItsCode) {
    const KeyCase& c = GetParam();
    std::vector<uint32_t> codes = CodesFor(KeyDown(c.key, c.mod));
    // A key without a code may give no events at all or events that translate to kNoKeyCode; the
    // loop accepts both.
    if (c.code == kNoKeyCode) {
        for (uint32_t code : codes) EXPECT_EQ(code, kNoKeyCode);
        return;
    }
    // Must stop the test here on a mismatch, since codes[0] does not exist in an empty list.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], c.code);
}

INSTANTIATE_TEST_SUITE_P(Keys, SdlKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(SdlKeys, LettersAndAltLettersTypeNothingOnKeyPress) {
    // Their characters come as text; Alt combinations type none at all.
    EXPECT_TRUE(CodesFor(KeyDown(SDLK_a, 0)).empty());
    // Space gives 32 through its text event, so a code from the key press as well would type it
    // twice.
    EXPECT_TRUE(CodesFor(KeyDown(SDLK_SPACE, 0)).empty());
    EXPECT_TRUE(CodesFor(KeyDown(SDLK_RETURN, KMOD_LALT)).empty());
}

SDL_Event Text(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    return event;
}

TEST(SdlKeys, TextBecomesOneCodePerCharacter) {
    // A text event carries no modifiers, so Alt is looked up in SDL's global state; clearing it
    // keeps the result independent of earlier tests.
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(CodesFor(Text(" ")), std::vector<uint32_t>{32});
    EXPECT_EQ(CodesFor(Text(".")), std::vector<uint32_t>{46});
    EXPECT_EQ(CodesFor(Text("ab")), (std::vector<uint32_t>{'a', 'b'}));
    // Latin-1 letters keep their one-byte code; wider ones have none.
    EXPECT_EQ(CodesFor(Text("\xC3\xA9")), std::vector<uint32_t>{0xE9});
    // These three bytes are U+20AC, above 0xFF, while C3 A9 above decodes to (3 << 6) | 0x29 =
    // 0xE9.
    EXPECT_TRUE(CodesFor(Text("\xE2\x82\xAC")).empty());
    // A cut sequence at the end is dropped, not read past.
    EXPECT_TRUE(CodesFor(Text("\xC3")).empty());
}

TEST(SdlKeys, TextWhileAltIsDownIsDropped) {
    SDL_SetModState(KMOD_LALT);
    EXPECT_TRUE(CodesFor(Text("x")).empty());
    // The state outlives this test, and Alt left down would drop the text of later ones.
    SDL_SetModState(KMOD_NONE);
}

TEST(SdlKeys, FullTextEventFitsTheCapacity) {
    SDL_SetModState(KMOD_NONE);
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::memset(event.text.text, 'x', sizeof event.text.text);  // no terminator at all
    // Smaller than the text, so the result of 4 shows that translation stops at the capacity it is
    // given.
    WindowEvent out[4];
    EXPECT_EQ(TranslateSdlKeyEvent(event, out, 4), 4);
}

}  // namespace
