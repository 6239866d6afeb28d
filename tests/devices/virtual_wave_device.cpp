/*
 * Keeps the bytes written to pretend wave devices and lets them play by the clock. Open makes a
 * device and its VirtualWaveRecord; the later calls reach the record through the device and leave
 * the timing to the clocked wave functions. Close deletes the device but not the record, which
 * stays in the history until ClearVirtualWaveHistory.
 */
#include "devices/virtual_wave_device.h"

#include "platform/platform.h"

namespace {

struct VirtualDevice {
    // Must stay the first member: callers hold a pointer to Base, and RecordOf casts it back to
    // the whole device.
    WaveDevice Base;
    VirtualWaveRecord* Record;
};

// Process-wide state of the virtual devices, for the tests that drive them.
struct VirtualWaveState {
    VirtualWaveBehaviour NextBehaviour;
    std::vector<VirtualWaveRecord*> History;
};
VirtualWaveState& State() {
    static VirtualWaveState state;
    return state;
}

VirtualWaveRecord* RecordOf(WaveDevice* device) { return reinterpret_cast<VirtualDevice*>(device)->Record; }

uint32_t Open(WaveDevice** result, const WaveFormat* format, uintptr_t instance) {
    *result = nullptr;
    // Read at opening only, so a later SetVirtualWaveBehaviour leaves open devices as they are. A
    // failing open adds nothing to the history.
    const VirtualWaveBehaviour& behaviour = State().NextBehaviour;
    if (behaviour.FailOpenWith != 0) return behaviour.FailOpenWith;
    auto* device = new VirtualDevice{};
    device->Base.Ops = &kVirtualWaveDevice;
    device->Record = new VirtualWaveRecord{};
    device->Record->Format = *format;
    device->Record->Instance = instance;
    device->Record->Open = true;
    StartWavePlaying(&device->Record->Playing, *format, ClockMilliseconds());
    device->Record->Playing.Stalled = behaviour.NeverPlay;
    State().History.push_back(device->Record);
    *result = &device->Base;
    return 0;
}

uint32_t Write(WaveDevice* device, WaveBlockHeader* header) {
    VirtualWaveRecord* record = RecordOf(device);
    // Copied at once, so Received keeps the data even after the caller reuses its block.
    record->Received.insert(record->Received.end(), header->Data, header->Data + header->Length);
    record->BlockLengths.push_back(header->Length);
    QueueWaveBlock(&record->Playing, header, ClockMilliseconds());
    return 0;
}

uint32_t Reset(WaveDevice* device) {
    VirtualWaveRecord* record = RecordOf(device);
    ResetWavePlaying(&record->Playing, ClockMilliseconds());
    record->Resets++;
    return 0;
}

uint32_t Close(WaveDevice* device) {
    // Has to come before the delete, since the record is reached through the device. Once it is
    // false, ClearVirtualWaveHistory may free the record.
    RecordOf(device)->Open = false;
    delete reinterpret_cast<VirtualDevice*>(device);
    return 0;
}

uint32_t SetVolume(WaveDevice* device, uint32_t volume) {
    RecordOf(device)->Volume = volume;
    return 0;
}

void Update(WaveDevice* device) { PlayWaveUntil(&RecordOf(device)->Playing, ClockMilliseconds()); }

}  // namespace

const WaveDeviceOps kVirtualWaveDevice = {
    .Name = "virtual",
    .Open = Open,
    .Prepare = MarkWaveBlockPrepared,
    .Unprepare = MarkWaveBlockUnprepared,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
    .Update = Update,
};

namespace {
[[maybe_unused]] const bool kAdded = AddWaveDevice(&kVirtualWaveDevice);
}  // namespace

void SetVirtualWaveBehaviour(const VirtualWaveBehaviour& behaviour) {
    State().NextBehaviour = behaviour;
}

const std::vector<VirtualWaveRecord*>& VirtualWaveHistory() { return State().History; }

// The newest device may already be closed; its record stays valid until the history is cleared.
VirtualWaveRecord* LastVirtualWave() {
    return State().History.empty() ? nullptr : State().History.back();
}

void ClearVirtualWaveHistory() {
    std::vector<VirtualWaveRecord*> kept;
    for (VirtualWaveRecord* record : State().History) {
        if (record->Open)
            kept.push_back(record);  // still owned by an open device
        else
            delete record;
    }
    State().History = kept;
}

uint64_t VirtualWavePlayedAt(const VirtualWaveRecord* record, uint32_t now) {
    return WavePlayedAt(record->Playing, now);
}

void SetVirtualWaveStalled(VirtualWaveRecord* record, bool stalled) {
    SetWavePlayingStalled(&record->Playing, stalled, ClockMilliseconds());
}
