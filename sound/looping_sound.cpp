#include "sound/looping_sound.h"

#include <cstdlib>
#include <cstring>

#include "sound/sound_state.h"
#include "sound/virtual_looping_sound.h"

#ifdef _WIN32
extern const LoopingSoundOps kSystemDirectSound;
#endif

namespace {

// Every service of this build, the default first.
const LoopingSoundOps* const kLoopingSounds[] = {
#ifdef _WIN32
    &kSystemDirectSound,
#endif
    &kVirtualLoopingSound,
};

// Only a build with the system's service has a default; elsewhere the
// virtual one is there for tests that ask for it by name.
const LoopingSoundOps* DefaultLoopingSound() {
#ifdef _WIN32
    return &kSystemDirectSound;
#else
    return nullptr;
#endif
}

}  // namespace

const LoopingSoundOps* FindLoopingSound(const char* name) {
    if (!name) return nullptr;
    for (const LoopingSoundOps* service : kLoopingSounds)
        if (std::strcmp(service->Name, name) == 0) return service;
    return nullptr;
}

bool SelectLoopingSound(const char* name) {
    const LoopingSoundOps* service = FindLoopingSound(name);
    if (!service) return false;
    SelectedLoopingSound = service;
    return true;
}

const LoopingSoundOps* CurrentLoopingSound() {
    if (SelectedLoopingSound) return SelectedLoopingSound;
    const LoopingSoundOps* named = FindLoopingSound(std::getenv("QUORB_SOUND_SERVICE"));
    return named ? named : DefaultLoopingSound();
}
