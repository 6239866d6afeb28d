// The decoder operations the player application and its display layer
// call, gathered in one table so that tests can put a scripted decoder in
// place of the real one. The table starts out holding the real operations.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

struct DecoderCalls {
    Quorb* (*Open)(const void* source, uint32_t flags, uint32_t extraBuffer);
    void (*Close)(Quorb* handle);
    void (*SetReadSpeed)(uint32_t bytesPerSecond);
    void (*SetFrameRate)(int32_t rate);
    void (*SetDestination)(Quorb* handle, int32_t x, int32_t y, int32_t pitch, int32_t bufferHeight,
                           void* buffer, uint32_t format);
    uint8_t (*DecodeFrame)(Quorb* handle);
    void (*Advance)(Quorb* handle);
    int32_t (*MustWait)(Quorb* handle);
    int32_t (*SoundOn)(Quorb* handle, int32_t on);
    void (*GetSummary)(Quorb* handle, QuorbSummary* summary);
    void (*RemapColors)(Quorb* handle, const void* palette, uint32_t count, uint32_t layout);
    int32_t (*NextChangedRect)(Quorb* handle, uint32_t mode);
    void (*DirectSoundWindow)(void* window);
    int32_t (*UseMMX)(int32_t setting);
    // The playback controls (sound/handle_controls.h); a scripted decoder
    // may leave them null, and the controls then do nothing.
    void (*SeekStart)(Quorb* handle, uint8_t* pixels, uint32_t bytes);
    void (*SeekNote)(Quorb* handle);
    int32_t (*Seek)(Quorb* handle, uint32_t frame, void (*paletteHook)(Quorb* handle));
    void (*PrimeSound)(Quorb* handle);
    void (*SetVolume)(Quorb* handle, uint32_t volume);
    uint32_t (*SoundLeft)(Quorb* handle);
    uint32_t (*TimeUntilDue)(Quorb* handle);
};

extern DecoderCalls PlayerDecoder;

// The real decoder's operations.
DecoderCalls RealDecoderCalls();
