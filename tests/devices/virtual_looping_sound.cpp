/*
 * Plays looping sound buffers in memory and records what was done to them. The functions that fill
 * kVirtualLoopingSound share the one Behaviour and History held by State(). No thread moves the
 * sound: AdvanceVirtualBuffer catches a buffer up with the clock, and the functions that read the
 * cursor, lock, start, stop, move or release a buffer call it before their own work. Released
 * objects and buffers stay readable until ClearVirtualSound deletes them.
 */
#include "devices/virtual_looping_sound.h"

#include "platform/platform.h"

namespace {

constexpr int32_t kInvalidCall = -2005401530;  // the system's "invalid call" result

// Process-wide state of the virtual service, for the tests that drive it.
struct VirtualSoundState {
    VirtualSoundBehaviour Behaviour;
    VirtualSoundHistory History;
};
VirtualSoundState& State() {
    static VirtualSoundState state;
    return state;
}

VirtualSoundBuffer* AsBuffer(void* buffer) { return static_cast<VirtualSoundBuffer*>(buffer); }
// Comes before the failure checks in its callers, so calls that were told to fail are listed too.
void Called(const char* name) { State().History.Calls.emplace_back(name); }

bool Load() { return !State().Behaviour.Unavailable; }

int32_t CreateObject(void** object) {
    Called("CreateObject");
    if (State().Behaviour.FailCreateObject) return State().Behaviour.FailCreateObject;
    auto* created = new VirtualSoundObject;
    State().History.Objects.push_back(created);
    *object = created;
    return 0;
}

void ReleaseObject(void* object) {
    Called("ReleaseObject");
    static_cast<VirtualSoundObject*>(object)->Released = true;
}

int32_t SetCooperativeLevel(void* object, void* window, uint32_t level) {
    Called("SetCooperativeLevel");
    static_cast<VirtualSoundObject*>(object)->CooperativeLevels.emplace_back(window, level);
    return State().Behaviour.FailCooperativeLevel;
}

// Primary buffers are made whatever failures are set. For a secondary one the general failure is
// checked before the global-focus one, so with both set its code is returned.
int32_t CreateBuffer(void*, const LoopingBufferDescription* description, void** buffer) {
    Called("CreateBuffer");
    const VirtualSoundBehaviour& behaviour = State().Behaviour;
    const bool primary = (description->Flags & kBufferPrimary) != 0;
    if (!primary) {
        if (behaviour.FailSecondaryBuffer) return behaviour.FailSecondaryBuffer;
        if (behaviour.FailGlobalFocusBuffer && (description->Flags & kBufferGlobalFocus))
            return behaviour.FailGlobalFocusBuffer;
    }
    auto* created = new VirtualSoundBuffer;
    created->Description = *description;
    // The caller's format need not outlive this call, so its contents are copied into Format and
    // the pointer is dropped.
    created->Description.Format = nullptr;
    if (description->Format) created->Format = *description->Format;
    created->Data.assign(description->BufferBytes, 0xEE);  // stale bytes, never meant to play
    State().History.Buffers.push_back(created);
    *buffer = created;
    return 0;
}

void ReleaseBuffer(void* buffer) {
    Called("ReleaseBuffer");
    // The bytes due up to now must reach Played first, since AdvanceVirtualBuffer does nothing
    // once Playing is false.
    AdvanceVirtualBuffer(AsBuffer(buffer));
    AsBuffer(buffer)->Playing = false;
    AsBuffer(buffer)->Released = true;
}

int32_t GetPlayCursor(void* buffer, uint32_t* play) {
    AdvanceVirtualBuffer(AsBuffer(buffer));
    *play = AsBuffer(buffer)->Cursor;
    // Runs after the cursor is stored, so a hook that moves the clock changes the next reading and
    // not this one.
    if (State().Behaviour.OnCursorRead) State().Behaviour.OnCursorRead();
    return 0;
}

int32_t Lock(void* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
             uint32_t* bytes2) {
    Called("Lock");
    VirtualSoundBuffer* b = AsBuffer(buffer);
    // Records the old bytes due by now, before the caller gets pointers into Data and overwrites
    // them.
    AdvanceVirtualBuffer(b);
    if (State().Behaviour.FailLock) return State().Behaviour.FailLock;
    const uint32_t size = static_cast<uint32_t>(b->Data.size());
    if (offset >= size || bytes > size) return kInvalidCall;
    // A range past the end wraps to the start: in a buffer of 1000 bytes, 300 bytes from offset
    // 900 become 100 at 900 and 200 at 0. Comparing with size - offset avoids the overflow that
    // offset + bytes could have.
    const uint32_t first = bytes < size - offset ? bytes : size - offset;
    *part1 = b->Data.data() + offset;
    *bytes1 = first;
    *part2 = bytes > first ? b->Data.data() : nullptr;
    *bytes2 = bytes - first;
    return 0;
}

int32_t Unlock(void*, void*, uint32_t, void*, uint32_t) { return 0; }

int32_t PlayLooping(void* buffer) {
    Called(AsBuffer(buffer)->Description.Flags & kBufferPrimary ? "PlayPrimary" : "Play");
    VirtualSoundBuffer* b = AsBuffer(buffer);
    AdvanceVirtualBuffer(b);
    // A buffer already playing keeps its anchor; a stopped one gets a new one, so the time it
    // stood still is not counted as played.
    if (!b->Playing) {
        b->Playing = true;
        b->AnchorPlayed = b->PlayedTotal;
        b->AnchorTime = ClockMilliseconds();
    }
    return 0;
}

int32_t Stop(void* buffer) {
    Called("Stop");
    AdvanceVirtualBuffer(AsBuffer(buffer));
    AsBuffer(buffer)->Playing = false;
    return 0;
}

int32_t SetPlayPosition(void* buffer, uint32_t offset) {
    Called("SetPlayPosition");
    VirtualSoundBuffer* b = AsBuffer(buffer);
    AdvanceVirtualBuffer(b);
    if (offset >= b->Data.size()) return kInvalidCall;
    b->Cursor = offset;
    return 0;
}

int32_t SetFormat(void* buffer, const WaveFormat* format) {
    Called("SetFormat");
    AsBuffer(buffer)->Format = *format;
    return 0;
}

int32_t SetPan(void* buffer, int32_t pan) {
    AsBuffer(buffer)->Pan = pan;
    return 0;
}

int32_t SetVolume(void* buffer, int32_t volume) {
    AsBuffer(buffer)->Volume = volume;
    return 0;
}

uintptr_t StartTimer(uint32_t, uint32_t, void (*tick)()) {
    VirtualSoundHistory& history = State().History;
    history.TimerRunning = true;
    history.Tick = tick;
    return 1;
}

void KillTimer(uintptr_t) {
    State().History.TimerRunning = false;
    State().History.Tick = nullptr;
}

void* ProcessWindow() { return State().Behaviour.ProcessWindow; }

}  // namespace

const LoopingSoundOps kVirtualLoopingSound = {
    .Name = "virtual",
    .Load = Load,
    .CreateObject = CreateObject,
    .ReleaseObject = ReleaseObject,
    .SetCooperativeLevel = SetCooperativeLevel,
    .CreateBuffer = CreateBuffer,
    .ReleaseBuffer = ReleaseBuffer,
    .GetPlayCursor = GetPlayCursor,
    .Lock = Lock,
    .Unlock = Unlock,
    .PlayLooping = PlayLooping,
    .Stop = Stop,
    .SetPlayPosition = SetPlayPosition,
    .SetFormat = SetFormat,
    .SetPan = SetPan,
    .SetVolume = SetVolume,
    .StartTimer = StartTimer,
    .KillTimer = KillTimer,
    .ProcessWindow = ProcessWindow,
};

namespace {
[[maybe_unused]] const bool kAdded = AddLoopingSound(&kVirtualLoopingSound);
}  // namespace

void SetVirtualSoundBehaviour(const VirtualSoundBehaviour& behaviour) { State().Behaviour = behaviour; }

const VirtualSoundHistory& VirtualSound() { return State().History; }

// Pointers taken from VirtualSound or VirtualSecondaryBuffers dangle after this. The Behaviour
// stays as it was set.
void ClearVirtualSound() {
    VirtualSoundHistory& history = State().History;
    for (VirtualSoundObject* object : history.Objects) delete object;
    for (VirtualSoundBuffer* buffer : history.Buffers) delete buffer;
    history = VirtualSoundHistory{};
}

std::vector<VirtualSoundBuffer*> VirtualSecondaryBuffers() {
    std::vector<VirtualSoundBuffer*> secondary;
    for (VirtualSoundBuffer* buffer : State().History.Buffers)
        if (!(buffer->Description.Flags & kBufferPrimary)) secondary.push_back(buffer);
    return secondary;
}

void AdvanceVirtualBuffer(VirtualSoundBuffer* buffer) {
    if (!buffer->Playing || buffer->Data.empty()) return;
    // A format without a byte rate plays one byte a second instead of standing still.
    const uint32_t rate = buffer->Format.AverageBytesPerSecond ? buffer->Format.AverageBytesPerSecond : 1;
    // Counted from the anchor and not from the last call, so rounding down never adds up: at 22050
    // bytes a second, 10 ms gives 220 bytes and 20 ms gives 441, not 440. The product is 64-bit
    // because 200 seconds at that rate already exceed 32 bits.
    const uint64_t due =
        buffer->AnchorPlayed + uint64_t(ClockMilliseconds() - buffer->AnchorTime) * rate / 1000;
    const uint32_t size = static_cast<uint32_t>(buffer->Data.size());
    for (; buffer->PlayedTotal < due; ++buffer->PlayedTotal) {
        buffer->Played.push_back(buffer->Data[buffer->Cursor]);
        if (++buffer->Cursor == size) buffer->Cursor = 0;
    }
}

void TickVirtualSoundTimer() {
    if (State().History.TimerRunning && State().History.Tick) State().History.Tick();
}
