// The browser's WebAudio as a wave output device (web_audio_device.cpp).
#pragma once

#include "sound/wave_device.h"

extern const WaveDeviceOps kWebAudioWaveDevice;
