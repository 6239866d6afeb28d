/*
 * Shared sound globals, which start empty: no driver, device, tracks or scratch.
 */
#include "sound/sound_state.h"

SoundDriver InstalledSoundDriver = {};
int32_t OpenTrackCount = 0;
uint8_t* AudioScratch = nullptr;
const WaveDeviceOps* SelectedWaveDevice = nullptr;
DirectSoundState DirectSound = {};
const LoopingSoundOps* SelectedLoopingSound = nullptr;
