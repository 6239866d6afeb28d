/*
 * Wave output devices that make no sound: they work out from the millisecond clock how many bytes
 * would have played, and mark queued blocks done once that count reaches their ends. No thread
 * runs here, so Write, Update and Reset bring the done flags up to date. Both operation tables
 * share this code; the recording one also keeps the bytes, the block lengths and a history of
 * records, and takes its behaviour at open from process-wide state. Positions count from the open,
 * not from the last reset.
 */
#include "sound/virtual_wave_device.h"

#include <deque>

#include "platform/platform.h"

namespace {

struct QueuedBlock {
    WaveBlockHeader* Header;
    uint64_t End;  // stream offset just after the block's last byte
};

// Base has to stay the first member, because AsVirtual casts the WaveDevice pointer handed out at
// open straight back to the whole device.
struct VirtualDevice {
    WaveDevice Base;
    VirtualWaveRecord* Record;
    bool Recording;  // the virtual device; the null device keeps nothing
    std::deque<QueuedBlock> Queue;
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

VirtualDevice* AsVirtual(WaveDevice* device) { return reinterpret_cast<VirtualDevice*>(device); }

uint32_t ByteRate(const VirtualWaveRecord* record) {
    return record->Format.AverageBytesPerSecond ? record->Format.AverageBytesPerSecond : 1;
}

// Marks the blocks that have played by now. The anchor stays where playing
// last started, so that rounding never adds up to drift.
uint64_t PlayUntil(VirtualDevice* device, uint32_t now) {
    uint64_t played = VirtualWavePlayedAt(device->Record, now);
    while (!device->Queue.empty() && device->Queue.front().End <= played) {
        WaveBlockHeader* header = device->Queue.front().Header;
        // The entry leaves the queue before its block is marked done, since the owner may reuse
        // the header from that moment.
        device->Queue.pop_front();
        MarkWaveBlockDone(header);
    }
    return played;
}

uint32_t OpenDevice(WaveDevice** result, const WaveFormat* format, uintptr_t instance,
                    const WaveDeviceOps* ops, bool recording) {
    *result = nullptr;
    VirtualWaveBehaviour behaviour = recording ? State().NextBehaviour : VirtualWaveBehaviour{};
    // An open doesn't use the behaviour up: it holds for later recording opens until it is set
    // again. On failure no record enters the history.
    if (behaviour.FailOpenWith != 0) return behaviour.FailOpenWith;
    auto* device = new VirtualDevice{};
    device->Base.Ops = ops;
    device->Recording = recording;
    device->Record = new VirtualWaveRecord{};
    device->Record->Format = *format;
    device->Record->Instance = instance;
    device->Record->Open = true;
    device->Record->Stalled = behaviour.NeverPlay;
    device->Record->AnchorTime = ClockMilliseconds();
    if (recording) State().History.push_back(device->Record);
    *result = &device->Base;
    return 0;
}

uint32_t OpenVirtual(WaveDevice** result, const WaveFormat* format, uintptr_t instance) {
    return OpenDevice(result, format, instance, &kVirtualWaveDevice, true);
}

uint32_t OpenNull(WaveDevice** result, const WaveFormat* format, uintptr_t instance) {
    return OpenDevice(result, format, instance, &kNullWaveDevice, false);
}

uint32_t Write(WaveDevice* base, WaveBlockHeader* header) {
    VirtualDevice* device = AsVirtual(base);
    VirtualWaveRecord* record = device->Record;
    uint32_t now = ClockMilliseconds();
    // A device that has played everything starts again from the moment of
    // the write; otherwise the block plays right after the queued ones.
    if (PlayUntil(device, now) == record->Queued) {
        // Without this, idle time would count as playing: after 500 ms of idling at 22050 bytes
        // per second, a new 11025-byte block would be done at once.
        record->AnchorPlayed = record->Queued;
        record->AnchorTime = now;
    }
    if (device->Recording) {
        record->Received.insert(record->Received.end(), header->Data, header->Data + header->Length);
        record->BlockLengths.push_back(header->Length);
    }
    record->Queued += header->Length;
    MarkWaveBlockQueued(header);
    device->Queue.push_back({header, record->Queued});
    // An empty block is done at once.
    PlayUntil(device, now);
    return 0;
}

uint32_t Reset(WaveDevice* base) {
    VirtualDevice* device = AsVirtual(base);
    VirtualWaveRecord* record = device->Record;
    uint32_t now = ClockMilliseconds();
    // Blocks already played are settled first, so that only unplayed bytes count as dropped;
    // moving the anchor to Queued then makes the stream read as fully played.
    record->Dropped += record->Queued - PlayUntil(device, now);
    record->AnchorPlayed = record->Queued;
    record->AnchorTime = now;
    record->Resets++;
    for (QueuedBlock& block : device->Queue) MarkWaveBlockDone(block.Header);
    device->Queue.clear();
    return 0;
}

uint32_t Close(WaveDevice* base) {
    VirtualDevice* device = AsVirtual(base);
    device->Record->Open = false;
    // A recorded stream outlives its device, as the history still points to it;
    // ClearVirtualWaveHistory frees it later.
    if (!device->Recording) delete device->Record;
    delete device;
    return 0;
}

uint32_t SetVolume(WaveDevice* base, uint32_t volume) {
    AsVirtual(base)->Record->Volume = volume;
    return 0;
}

void Update(WaveDevice* base) { PlayUntil(AsVirtual(base), ClockMilliseconds()); }

}  // namespace

const WaveDeviceOps kVirtualWaveDevice = {
    .Name = "virtual",
    .Open = OpenVirtual,
    .Prepare = MarkWaveBlockPrepared,
    .Unprepare = MarkWaveBlockUnprepared,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
    .Update = Update,
};
const WaveDeviceOps kNullWaveDevice = {
    .Name = "null",
    .Open = OpenNull,
    .Prepare = MarkWaveBlockPrepared,
    .Unprepare = MarkWaveBlockUnprepared,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
    .Update = Update,
};

void SetVirtualWaveBehaviour(const VirtualWaveBehaviour& behaviour) {
    State().NextBehaviour = behaviour;
}

const std::vector<VirtualWaveRecord*>& VirtualWaveHistory() { return State().History; }

VirtualWaveRecord* LastVirtualWave() {
    return State().History.empty() ? nullptr : State().History.back();
}

// Pointers to closed records obtained earlier are invalid after this call.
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
    if (record->Stalled) return record->AnchorPlayed;
    // The 32-bit subtraction survives a wrap of the clock: from 0xFFFFFFFB to 5 it gives 10 ms. At
    // 22050 bytes per second that is 220 bytes, the fraction being dropped.
    uint64_t elapsed = static_cast<uint32_t>(now - record->AnchorTime);
    uint64_t played = record->AnchorPlayed + elapsed * ByteRate(record) / 1000;
    return played < record->Queued ? played : record->Queued;
}

void SetVirtualWaveStalled(VirtualWaveRecord* record, bool stalled) {
    uint32_t now = ClockMilliseconds();
    // Read under the old stalled state, before that changes, so that bytes played so far are kept
    // and time spent stalled isn't counted on resuming.
    record->AnchorPlayed = VirtualWavePlayedAt(record, now);
    record->AnchorTime = now;
    record->Stalled = stalled;
}
