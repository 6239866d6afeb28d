/*
 * Keeps a fixed table of sound services and decides which one is current. A selection made by name
 * wins; until then each query looks at the environment variable again and falls back to the
 * build's default.
 */
#include "sound/looping_sound.h"

#include <cstdlib>
#include <cstring>

#include "sound/sound_state.h"

namespace {

// Every service of this build and those a program added (the tests'
// virtual one), the default first.
struct LoopingSoundList {
    const LoopingSoundOps* services[4] = {
#ifdef _WIN32
        &kSystemDirectSound,
#endif
    };
#ifdef _WIN32
    uint32_t count = 1;
#else
    uint32_t count = 0;
#endif
};
// Built on the first call, so a service can be added even during another file's static
// initialization.
LoopingSoundList& Services() {
    static LoopingSoundList list;
    return list;
}

// Only a build with the system's service has a default.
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
    // The first match wins, so a service added under a name already in the table is never found.
    for (uint32_t i = 0; i < Services().count; ++i)
        if (std::strcmp(Services().services[i]->Name, name) == 0) return Services().services[i];
    return nullptr;
}

bool AddLoopingSound(const LoopingSoundOps* service) {
    LoopingSoundList& list = Services();
    if (list.count == sizeof list.services / sizeof list.services[0]) return false;
    // Only the pointer is kept: the service must outlive its use here.
    list.services[list.count++] = service;
    return true;
}

bool SelectLoopingSound(const char* name) {
    const LoopingSoundOps* service = FindLoopingSound(name);
    if (!service) return false;
    SelectedLoopingSound = service;
    return true;
}

const LoopingSoundOps* CurrentLoopingSound() {
    if (SelectedLoopingSound) return SelectedLoopingSound;
    // An unset variable gives null, which FindLoopingSound turns into no match.
    const LoopingSoundOps* named = FindLoopingSound(std::getenv("QUORB_SOUND_SERVICE"));
    return named ? named : DefaultLoopingSound();
}
