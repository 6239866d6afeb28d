#include "sound/wave_device.h"

#include <cstdlib>
#include <cstring>

#include "sound/sound_state.h"
#include "sound/clocked_wave.h"

namespace {

// Every device of the library, the default first.
const WaveDeviceOps* const kWaveDevices[] = {
#ifdef _WIN32
    &kSystemWaveOutDevice,
#endif
    &kNullWaveDevice,
};

// The device a program added, ahead of the library's own (the player's SDL
// device); null until then.
const WaveDeviceOps* installedWaveDevice = nullptr;

const WaveDeviceOps* DefaultWaveDevice() {
    return installedWaveDevice ? installedWaveDevice : kWaveDevices[0];
}

// Devices a program adds beside the others, found only by name (the tests'
// virtual device).
struct AddedWaveDevices {
    const WaveDeviceOps* devices[4] = {};
    uint32_t count = 0;
};
AddedWaveDevices& Added() {
    static AddedWaveDevices added;
    return added;
}

}  // namespace

const WaveDeviceOps* FindWaveDevice(const char* name) {
    if (!name) return nullptr;
    if (installedWaveDevice && std::strcmp(installedWaveDevice->Name, name) == 0)
        return installedWaveDevice;
    for (const WaveDeviceOps* device : kWaveDevices)
        if (std::strcmp(device->Name, name) == 0) return device;
    for (uint32_t i = 0; i < Added().count; ++i)
        if (std::strcmp(Added().devices[i]->Name, name) == 0) return Added().devices[i];
    return nullptr;
}

bool AddWaveDevice(const WaveDeviceOps* device) {
    AddedWaveDevices& added = Added();
    if (added.count == sizeof added.devices / sizeof added.devices[0]) return false;
    added.devices[added.count++] = device;
    return true;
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
        if (!SelectedWaveDevice) SelectedWaveDevice = DefaultWaveDevice();
    }
    return SelectedWaveDevice;
}

void InstallWaveDevice(const WaveDeviceOps* device) { installedWaveDevice = device; }
