#include "display/sdl/sdl_keys.h"

namespace {

constexpr uint32_t kVirtualKeyF4 = 115;

WindowEvent MakeEvent(WindowEventType type, uint32_t code) {
    WindowEvent event{};
    event.type = type;
    event.code = code;
    return event;
}

// The characters the window system types for keys that SDL reports only as
// key presses: Enter, Escape, Tab, Backspace and the Ctrl letters.
uint32_t CharacterForKey(SDL_Keycode key, bool ctrl) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_TAB: return 9;
        case SDLK_BACKSPACE: return 8;
        default: break;
    }
    if (ctrl && key >= SDLK_a && key <= SDLK_z) return uint32_t(key - SDLK_a + 1);
    return 0;
}

int TranslateKeyDown(const SDL_KeyboardEvent& key, WindowEvent* out) {
    const uint16_t mod = key.keysym.mod;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    uint32_t virtualKey = VirtualKeyForSdlKey(key.keysym.sym);
    if (virtualKey >= kVirtualKeyF1 && virtualKey <= kVirtualKeyF10) {
        // F10 is a system key even alone; with Alt every function key is.
        if (alt && virtualKey == kVirtualKeyF4) {
            out[0] = MakeEvent(WindowEventType::CloseRequest, 0);
            return 1;
        }
        if (virtualKey == kVirtualKeyF10 || alt) {
            out[0] = MakeEvent(WindowEventType::SystemKeyDown, virtualKey);
            out[0].altContext = alt;
            return 1;
        }
        out[0] = MakeEvent(WindowEventType::KeyDown, virtualKey);
        out[0].shift = shift;
        out[0].ctrl = ctrl;
        return 1;
    }
    if (virtualKey != 0) {
        out[0] = MakeEvent(alt ? WindowEventType::SystemKeyDown : WindowEventType::KeyDown, virtualKey);
        out[0].shift = shift;
        out[0].ctrl = ctrl;
        out[0].altContext = alt;
        return 1;
    }
    if (alt) return 0;  // Alt combinations type no characters
    uint32_t character = CharacterForKey(key.keysym.sym, ctrl);
    if (character == 0) return 0;
    out[0] = MakeEvent(WindowEventType::Character, character);
    out[0].shift = shift;
    out[0].ctrl = ctrl;
    return 1;
}

// Typed text as one-byte characters: ASCII as it is, the Latin-1 range
// from its two-byte UTF-8 form; anything else has no one-byte code.
int TranslateText(const char* text, WindowEvent* out, int capacity) {
    uint16_t mod = uint16_t(SDL_GetModState());
    if (mod & (KMOD_CTRL | KMOD_ALT)) return 0;  // the key press gave the character
    bool shift = (mod & KMOD_SHIFT) != 0;
    int count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p;
    while (end < p + SDL_TEXTINPUTEVENT_TEXT_SIZE && *end) ++end;
    while (p < end && count < capacity) {
        uint32_t character;
        if (p[0] < 0x80) {
            character = p[0];
            p += 1;
        } else if ((p[0] & 0xE0) == 0xC0 && p + 1 < end && (p[1] & 0xC0) == 0x80) {
            character = (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
            if (character > 0xFF) continue;
        } else {
            ++p;  // a longer sequence or a stray byte
            while (p < end && (p[0] & 0xC0) == 0x80) ++p;
            continue;
        }
        // Tab, Enter and the other control characters come from the key press.
        if (character < 32) continue;
        out[count] = MakeEvent(WindowEventType::Character, character);
        out[count].shift = shift;
        ++count;
    }
    return count;
}

}  // namespace

uint32_t VirtualKeyForSdlKey(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F10) return kVirtualKeyF1 + uint32_t(key - SDLK_F1);
    switch (key) {
        case SDLK_PAGEUP: return 33;
        case SDLK_PAGEDOWN: return 34;
        case SDLK_END: return 35;
        case SDLK_HOME: return 36;
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        case SDLK_INSERT: return kVirtualKeyInsert;
        case SDLK_DELETE: return kVirtualKeyDelete;
        default: return 0;
    }
}

int TranslateSdlKeyEvent(const SDL_Event& event, WindowEvent* out, int capacity) {
    if (capacity <= 0) return 0;
    switch (event.type) {
        case SDL_KEYDOWN: return TranslateKeyDown(event.key, out);
        case SDL_TEXTINPUT: return TranslateText(event.text.text, out, capacity);
        default: return 0;
    }
}
