#include "sound/wave_device.h"

#include <cstdlib>
#include <cstring>

#include "sound/virtual_wave_device.h"

#ifdef _WIN32
extern const WaveDeviceOps kSystemWaveOutDevice;
#endif

namespace {

// Every device of this build, the default first.
const WaveDeviceOps* const kWaveDevices[] = {
#ifdef _WIN32
    &kSystemWaveOutDevice,
#endif
    &kNullWaveDevice,
    &kVirtualWaveDevice,
};

// The device chosen for the process; null until first asked for.
const WaveDeviceOps* selectedWaveDevice = nullptr;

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
    selectedWaveDevice = device;
    return true;
}

const WaveDeviceOps* CurrentWaveDevice() {
    if (!selectedWaveDevice) {
        selectedWaveDevice = FindWaveDevice(std::getenv("QUORB_WAVE_DEVICE"));
        if (!selectedWaveDevice) selectedWaveDevice = kWaveDevices[0];
    }
    return selectedWaveDevice;
}
