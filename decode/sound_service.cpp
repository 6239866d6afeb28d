/*
 * Holds one callback for the decoder; setting another replaces it, null disables it.
 */
#include "decode/sound_service.h"

namespace {
void (*soundService)(void) = nullptr;
}

void SetDecoderSoundService(void (*service)(void)) { soundService = service; }

void ServiceSoundFromDecoder() {
    if (soundService) soundService();
}
