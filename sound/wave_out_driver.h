// The wave output driver: each open track plays through a wave device of its
// own (wave_device.h) with two blocks used in turn. No thread, no callback:
// sound moves only when Service runs, and the play position is worked out
// from the clock and the bytes handed over (the span arithmetic).
#pragma once

#include <cstdint>

#include "sound/sound_driver.h"
#include "sound/wave_device.h"

const SoundDriver& WaveOutDriver();

// Bytes per block: a quarter second of the track's sound, rounded up to 4096.
uint32_t WaveBlockSize(uint32_t bytesPerSecond);

// The driver's list of open tracks, newest first.
SoundTrack* WaveOutTrackList();

// The PCM format of a track's sound, as both drivers hand it to the system.
WaveFormat TrackWaveFormat(const SoundTrack* track);
