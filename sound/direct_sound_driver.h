// The DirectSound driver: each open track plays through a looping buffer of
// half a second (looping_sound.h), refilled from the track's ring by Service,
// which runs when the decoder services the sound and from a periodic timer.
// A track whose ring runs dry is padded with a quarter buffer of silence,
// stopped once the silence plays, and started again from offset 0 when sound
// arrives.
#pragma once

#include <cstdint>

#include "sound/sound_driver.h"

const SoundDriver& DirectSoundDriver();

// Bytes per buffer: half a second of the track's sound, rounded up to 4096.
uint32_t DirectSoundBufferSize(uint32_t bytesPerSecond);

// The SetVolume arithmetic, in hundredths of a decibel: pan 0..0x10000 and
// volume 0..0x8000 (full; larger counts as full).
int32_t DirectSoundPan(uint32_t pan);
int32_t DirectSoundVolume(uint32_t volume);
