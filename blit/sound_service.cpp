/*
 * Holds one process-wide callback and runs it on request when one is installed.
 */
#include "blit/sound_service.h"

#include "quorb/quorbblit.h"

namespace {
void (*soundService)(void) = nullptr;
}

extern "C" void QuorbBlitSetSoundService(void (*service)(void)) { soundService = service; }

void ServiceSoundDuringBlit() {
    if (soundService) soundService();
}
