// Placeholder until the audio chunk decoder lands.
#include "sound/audio_chunk.h"

uint32_t AudioChunkBytes(const uint8_t*, uint32_t) { return 0; }
void DecodeAudioChunk(const uint8_t*, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*) {}
void CopyAudioChunk(const uint8_t*, uint32_t, uint8_t*, uint8_t*, uint8_t*) {}
