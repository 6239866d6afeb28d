/*
 * Switches the display between the user's own mode and four fixed sizes through
 * ChangeDisplaySettingsA, whose address is looked up in user32.dll on the first valid request and
 * then kept, whether it was found or not.
 */
#include "display/win32/gdi_resolution.h"

#include <windows.h>

namespace {

using ChangeEntry = LONG(WINAPI*)(DEVMODEA*, DWORD);

struct {
    bool looked = false;
    ChangeEntry change = nullptr;
} Modes;

// Row 0 is only filler, so the mode number indexes the table directly.
constexpr DWORD kModeSizes[5][2] = {{0, 0}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};

// Looked up rather than imported: systems before it lack the entry, and the
// player runs there without the switch.
ChangeEntry ChangeDisplaySettingsEntry() {
    if (!Modes.looked) {
        Modes.looked = true;
        HMODULE user = GetModuleHandleA("user32.dll");
        if (user)
            Modes.change = reinterpret_cast<ChangeEntry>(
                reinterpret_cast<void*>(GetProcAddress(user, "ChangeDisplaySettingsA")));
    }
    return Modes.change;
}

}  // namespace

int32_t SetDisplayMode(int32_t mode) {
    if (mode < 0 || mode > 4) return 0;
    ChangeEntry change = ChangeDisplaySettingsEntry();
    if (!change) return 0;
    // Null settings bring back the mode kept in the registry, so nothing has to be saved before a
    // switch.
    if (mode == 0) return change(nullptr, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 1 : 0;
    DEVMODEA wanted = {};
    wanted.dmSize = sizeof wanted;
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    wanted.dmPelsWidth = kModeSizes[mode][0];
    wanted.dmPelsHeight = kModeSizes[mode][1];
    return change(&wanted, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 1 : 0;
}
