// Process-wide state of the sound subsystem, all in one place: the driver
// table, the open track count and the shared tree area (track_setup.h), the
// wave output driver's track list and the chosen wave device. Nothing here
// is locked: opens, closes and the frame cycle run on one thread.
#pragma once

#include "sound/sound_driver.h"
#include "sound/track_setup.h"

struct WaveDeviceOps;

// Tracks the wave output driver has opened, newest first, linked through Next.
extern SoundTrack* WaveOutTracks;
// The wave device later opens use; null until first asked for.
extern const WaveDeviceOps* SelectedWaveDevice;
