// The "sdl" wave device: each open device is one SDL audio device playing
// the blocks it is given in order, through SDL's audio queue, at the rate of
// its format. A block is done once SDL has taken all of its bytes from the
// queue to play them. The volume scales the samples of later blocks. When
// SDL audio cannot start at all, opens fall through to the null device, so
// that playback still keeps time.
#pragma once

#include "sound/wave_device.h"

extern const WaveDeviceOps kSdlWaveDevice;

// The error an open returns for a format SDL cannot play (WAVERR_BADFORMAT).
constexpr uint32_t kWaveErrorBadFormat = 32;
