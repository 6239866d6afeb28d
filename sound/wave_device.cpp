#include "sound/wave_device.h"

#include <cstdlib>
#include <cstring>

#include "sound/sound_state.h"
#include "sound/virtual_wave_device.h"
#ifdef QUORB_HAVE_SDL_SOUND
#include "sound/sdl/sdl_wave_device.h"
#endif

#ifdef _WIN32
extern const WaveDeviceOps kSystemWaveOutDevice;
#endif

namespace {

// Every device of this build, the default first.
const WaveDeviceOps* const kWaveDevices[] = {
#ifdef _WIN32
    &kSystemWaveOutDevice,
#endif
#ifdef QUORB_HAVE_SDL_SOUND
    &kSdlWaveDevice,
#endif
    &kNullWaveDevice,
    &kVirtualWaveDevice,
};

}  // namespace

const WaveDeviceOps* FindWaveDevice(const char* name) {
    if (!name) return nullptr;
    for (const WaveDeviceOps* device : kWaveDevices)
        if (std::strcmp(device->Name, name) == 0) return device;
    return nullptr;
}

bool SelectWaveDevice(const char* name) {
    const WaveDeviceOps* device = FindWaveDevice(name);
    if (!device) return false;
    SelectedWaveDevice = device;
    return true;
}

const WaveDeviceOps* CurrentWaveDevice() {
    if (!SelectedWaveDevice) {
        SelectedWaveDevice = FindWaveDevice(std::getenv("QUORB_WAVE_DEVICE"));
        if (!SelectedWaveDevice) SelectedWaveDevice = kWaveDevices[0];
    }
    return SelectedWaveDevice;
}
