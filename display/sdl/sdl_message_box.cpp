// ShowMessage through SDL: always a note on the terminal, and a real
// message box when a window system is there to show it. Scripted runs set
// QUORB_NO_MESSAGE_BOXES=1, which keeps the boxes (they wait for a click)
// out of the way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/sdl/sdl_state.h"

namespace {

bool BoxesWanted() {
    const char* off = std::getenv("QUORB_NO_MESSAGE_BOXES");
    if (off && std::strcmp(off, "1") == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

}  // namespace

void SdlShowMessageBox(void* owner, const char* caption, const char* message, bool error) {
    std::string text;
    for (const char* p = message; *p; ++p)
        if (*p != '\r') text += *p;
    std::fprintf(stderr, "%s%s\n%s\n", error ? "[error] " : "", caption, text.c_str());
    std::fflush(stderr);
    if (!BoxesWanted()) return;
    SDL_Window* parent = owner && owner == SdlDisplay.window ? static_cast<SDL_Window*>(owner) : nullptr;
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, caption, text.c_str(),
                             parent);
}
