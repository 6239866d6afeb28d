// Preloaded into the player by the drop test: X has no simple way to drag a
// file onto a window from a script, so the drop goes through SDL's own
// event queue. When the file named by QUORB_TEST_DROP_LIST exists, each of
// its lines becomes one dropped file, in order, and the file is removed.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void DropListed(const char* list) {
    std::ifstream in(list);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(line.c_str());
        SDL_PushEvent(&event);
    }
    std::remove(list);
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
    using PollEvent = int (*)(SDL_Event*);
    static PollEvent real = reinterpret_cast<PollEvent>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    static const char* list = std::getenv("QUORB_TEST_DROP_LIST");
    if (list && access(list, F_OK) == 0) DropListed(list);
    return real ? real(event) : 0;
}
