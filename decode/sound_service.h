// Long pieces of decoder work (the colour remapping) keep the sound flowing
// through the service the sound tracks install when they open; until then
// there is nothing to service and the call does nothing.
#pragma once

void SetDecoderSoundService(void (*service)(void));
void ServiceSoundFromDecoder();
