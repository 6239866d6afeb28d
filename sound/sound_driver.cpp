#include "sound/sound_driver.h"

#include "quorb/quorb.h"
#include "sound/track_setup.h"
#include "sound/wave_out_driver.h"

uint8_t InstallSoundDriver(const SoundDriver& driver) {
    // Installers decide only by OpenTrack: the first one wins for the process.
    if (InstalledSoundDriver.OpenTrack) return 0;
    InstalledSoundDriver = driver;
    return 1;
}

void ServiceInstalledDriver() {
    if (InstalledSoundDriver.Service) InstalledSoundDriver.Service();
}

extern "C" void QuorbServiceSound(void) {
    if (OpenTrackCount != 0) ServiceInstalledDriver();
}

extern "C" uint8_t QuorbUseWaveOut(void) { return InstallSoundDriver(WaveOutDriver()); }

// QuorbUseDirectSound and QuorbDirectSoundWindow are in direct_sound_driver.cpp.
