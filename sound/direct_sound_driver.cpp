/*
 * Moves sound from each open track's ring into its device buffer. OpenTrack creates the object and
 * the buffer and links the track into a list; Service walks that list, and ServiceTrack reads the
 * play cursor, tops up or pads the buffer and starts it. FreeBytes and TotalWritten, kept up by
 * those passes, are what Position turns into bytes played. Passes and driver calls shut each other
 * out through the Busy counter. The service must be set first, as QuorbUseDirectSound does, since
 * Ops() dereferences it.
 */
#include "sound/direct_sound_driver.h"

#include <atomic>
#include <thread>

#include "container/container.h"
#include "platform/platform.h"
#include "quorb/quorb.h"
#include "sound/looping_sound.h"
#include "sound/sound_state.h"
#include "sound/sound_track.h"
#include "sound/wave_out_driver.h"

namespace {

constexpr uint32_t kNoPad = 0xFFFFFFFFu;
constexpr uint32_t kPassInterval = 10;  // ms: at most one pass this often
constexpr uint32_t kTimerDelay = 75;
constexpr uint32_t kTimerResolution = 25;
constexpr uint32_t kDescriptionSize = 20;
// Open flags the container passes on untouched: requests for pan and volume
// control of the track buffers.
constexpr uint32_t kOpenWantsPan = 0x20;
constexpr uint32_t kOpenWantsVolume = 0x40;

DirectSoundTrackData& Direct(SoundTrack* track) { return track->Driver.Direct; }
const LoopingSoundOps& Ops() { return *DirectSound.Service; }
// The busy counter changes only by indivisible updates.
int32_t BusyAdd(int32_t n) { return __atomic_fetch_add(&DirectSound.Busy, n, __ATOMIC_SEQ_CST); }
// Uses the weak exchange, which may fail even when the counter is 0, so it has to be called in a
// loop.
bool BusyClaim() {
    int32_t idle = 0;
    return __atomic_compare_exchange_n(&DirectSound.Busy, &idle, 1, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// The playing thread's calls into the service. A pass on the timer thread
// skips while one runs; a call waits for a running pass to end, so that no
// buffer is released or unlinked while a pass is filling it.
class ServiceCall {
public:
    // Not reentrant: a second ServiceCall on a thread that already holds one would spin here for
    // ever.
    ServiceCall() {
        for (;;) {
            if (BusyClaim()) return;
            std::this_thread::yield();
        }
    }
    // Subtracts instead of storing 0, because a pass that found the counter busy may have its own
    // 1 in it for a moment; after a stored 0 its subtraction would give -1.
    ~ServiceCall() { BusyAdd(-1); }
    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;
};

void SetCooperativeLevel() {
    int32_t error = Ops().SetCooperativeLevel(DirectSound.Object, DirectSound.Window, kCooperativePriority);
    if (error != 0) DebugLineSigned("Unable to set cooperative level - Error #: ", error);
    DebugLineUnsigned("DirectSound using HWND: ", reinterpret_cast<uintptr_t>(DirectSound.Window));
}

// An object handed in through QuorbUseDirectSound is used as it is. One made here is marked
// CreatedHere, which is what lets ReleaseObject free it.
bool EnsureObject() {
    if (DirectSound.Object) return true;
    void* object = nullptr;
    int32_t error = Ops().CreateObject(&object);
    if (error != 0 || !object) {
        DebugLineSigned("Unable to create DirectSound object - error #: ", error);
        return false;
    }
    DirectSound.Object = object;
    if (!DirectSound.Window) DirectSound.Window = Ops().ProcessWindow();
    DirectSound.CreatedHere = true;
    SetCooperativeLevel();
    DirectSound.PrimaryPending = true;
    return true;
}

void ReleaseObject() {
    if (!DirectSound.CreatedHere || !DirectSound.Object) return;
    // The primary buffer belongs to the object and goes with it.
    if (DirectSound.PrimaryBuffer) Ops().ReleaseBuffer(DirectSound.PrimaryBuffer);
    DirectSound.PrimaryBuffer = nullptr;
    Ops().ReleaseObject(DirectSound.Object);
    DirectSound.Object = nullptr;
    DirectSound.CreatedHere = false;
}

// Needs an object, BlockSize and CapsFlags. The new buffer counts as stopped, so the first pass
// that finds sound fills it from offset 0 and starts it.
bool CreateBuffer(SoundTrack* track) {
    DirectSoundTrackData& direct = Direct(track);
    const WaveFormat format = TrackWaveFormat(track);
    LoopingBufferDescription description = {kDescriptionSize, direct.CapsFlags, track->BlockSize, 0, &format};
    void* buffer = nullptr;
    int32_t error = Ops().CreateBuffer(DirectSound.Object, &description, &buffer);
    if (error != 0 || !buffer) {
        // Some devices refuse global focus; the buffer then plays only while
        // the window is active.
        description.Flags &= ~kBufferGlobalFocus;
        buffer = nullptr;
        error = Ops().CreateBuffer(DirectSound.Object, &description, &buffer);
        if (error != 0 || !buffer) {
            DebugLineSigned("Unable to create sound buffer - Error #: ", error);
            return false;
        }
        // Kept, so that StartTrack creates the buffer again with the flags the device accepted.
        direct.CapsFlags = description.Flags;
    }
    direct.SoundBuffer = buffer;
    DirectSound.BufferCount++;
    direct.LastRawPosition = 0;
    direct.Stopped = 1;
    direct.DataEnd = kNoPad;
    direct.LastReported = 0;
    return true;
}

void ReleaseBuffer(SoundTrack* track) {
    DirectSoundTrackData& direct = Direct(track);
    if (!direct.SoundBuffer) return;
    Ops().Stop(direct.SoundBuffer);
    Ops().ReleaseBuffer(direct.SoundBuffer);
    direct.SoundBuffer = nullptr;
    DirectSound.BufferCount--;
}

void SetPrimaryFormat(const SoundTrack* track) {
    const LoopingBufferDescription description = {kDescriptionSize, kBufferPrimary, 0, 0, nullptr};
    void* primary = nullptr;
    if (Ops().CreateBuffer(DirectSound.Object, &description, &primary) != 0 || !primary) return;
    DirectSound.PrimaryBuffer = primary;
    const WaveFormat format = TrackWaveFormat(track);
    Ops().SetFormat(primary, &format);
    Ops().PlayLooping(primary);
}

// Takes off one lap at most, so offset must be below 2 * size; a position plus a length within the
// buffer is.
uint32_t Wrapped(uint32_t offset, uint32_t size) { return offset >= size ? offset - size : offset; }

// Copies from the ring into the locked parts, taking the bytes off Buffered
// part by part.
void FillFromRing(SoundTrack* track, uint8_t* part, uint32_t bytes) {
    if (!part || bytes == 0) return;
    // Buffered goes down only after the copy: it decides the room a writer sees, and lowering it
    // first could let new sound overwrite bytes still being read.
    track->ReadPtr = CopyFromRing(part, track->ReadPtr, track->BufferStart, track->BufferEnd, bytes);
    SubtractBuffered(track, bytes);
}

// Writes n bytes of sound at the write position.
void WriteSound(SoundTrack* track, uint32_t write, uint32_t n) {
    DirectSoundTrackData& direct = Direct(track);
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (Ops().Lock(direct.SoundBuffer, write, n, &part1, &bytes1, &part2, &bytes2) != 0) return;
    // The service gives at most what was asked for.
    if (bytes1 > n) bytes1 = n;
    if (bytes2 > n - bytes1) bytes2 = n - bytes1;
    FillFromRing(track, static_cast<uint8_t*>(part1), bytes1);
    FillFromRing(track, static_cast<uint8_t*>(part2), bytes2);
    Ops().Unlock(direct.SoundBuffer, part1, bytes1, part2, bytes2);
    direct.WriteOffset = Wrapped(write + n, track->BlockSize);
    direct.TotalWritten += n;
    direct.FreeBytes -= n;
}

// The last few bytes of the ring, then a quarter buffer of silence that the
// buffer plays into before a later pass stops it.
void WritePad(SoundTrack* track, uint32_t write, uint32_t remaining) {
    DirectSoundTrackData& direct = Direct(track);
    // With a BlockSize of 90112 and 2 bytes left in the ring, 22528 + 2 = 22530 bytes are locked.
    // remaining is below 4, as ServiceTrack gives larger amounts to WriteSound.
    const uint32_t size = ((track->BlockSize / 4) & ~3u) + remaining;
    void *part1 = nullptr, *part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (Ops().Lock(direct.SoundBuffer, write, size, &part1, &bytes1, &part2, &bytes2) != 0) return;
    if (bytes1 > size) bytes1 = size;
    if (bytes2 > size - bytes1) bytes2 = size - bytes1;
    const uint32_t first = remaining < bytes1 ? remaining : bytes1;
    const uint32_t second = remaining - first < bytes2 ? remaining - first : bytes2;
    FillFromRing(track, static_cast<uint8_t*>(part1), first);
    FillFromRing(track, static_cast<uint8_t*>(part2), second);
    const uint8_t silence = SilenceByte(track);
    for (uint32_t i = first; i < bytes1; ++i) static_cast<uint8_t*>(part1)[i] = silence;
    for (uint32_t i = second; i < bytes2; ++i) static_cast<uint8_t*>(part2)[i] = silence;
    // Only the sound is counted; counting the silence would make Position run past the bytes the
    // track supplied.
    direct.TotalWritten += first + second;
    direct.FreeBytes -= first + second;
    direct.DataEnd = Wrapped(write + first + second, track->BlockSize);
    direct.PadEnd = direct.WriteOffset = Wrapped(write + size, track->BlockSize);
    Ops().Unlock(direct.SoundBuffer, part1, bytes1, part2, bytes2);
    track->Starved = 1;
}

// Whether the play cursor has reached the pending pad [DataEnd, PadEnd).
bool CursorInPad(const DirectSoundTrackData& direct, uint32_t play) {
    if (direct.DataEnd <= direct.PadEnd) return play >= direct.DataEnd && play < direct.PadEnd;
    // The pad wraps past the buffer's end: the cursor is in it on either side.
    return play >= direct.DataEnd || play < direct.PadEnd;
}

// BlockSize - FreeBytes is the sound written but not yet played. A stopped buffer counts as wholly
// free, with its write position and its cursor at 0.
void ServiceTrack(SoundTrack* track) {
    DirectSoundTrackData& direct = Direct(track);
    uint32_t write = 0, free = track->BlockSize;
    bool stop = false;
    if (direct.Stopped) {
        direct.DataEnd = kNoPad;
    } else {
        uint32_t play = direct.LastPlay;  // a failed read counts as no progress
        Ops().GetPlayCursor(direct.SoundBuffer, &play);
        if (play >= track->BlockSize) play %= track->BlockSize;
        if (direct.DataEnd != kNoPad && CursorInPad(direct, play)) {
            stop = true;
        } else {
            // Distance round the loop since the last pass: with a size of 90112, LastPlay 88000
            // and play 1000 it is 90112 - 88000 + 1000 = 3112. A whole lap would look like no
            // progress, so passes must come more often than that.
            const uint32_t played =
                play >= direct.LastPlay ? play - direct.LastPlay : track->BlockSize - direct.LastPlay + play;
            direct.LastPlay = play;
            free = played + direct.FreeBytes;
            if (free >= track->BlockSize)
                stop = true;  // the cursor has caught up with the data
            else
                write = direct.WriteOffset;
        }
    }
    // The rewind leaves the buffer wholly free, so sound that has reached the ring by now is
    // written and started within this same pass.
    if (stop) {
        track->Starved = 1;
        Ops().Stop(direct.SoundBuffer);
        Ops().SetPlayPosition(direct.SoundBuffer, 0);
        direct.Stopped = 1;
        write = 0;
        free = track->BlockSize;
        direct.DataEnd = kNoPad;
    }
    direct.FreeBytes = free;

    if (free > track->BlockSize / 4 && direct.DataEnd == kNoPad) {
        const uint32_t buffered = LoadBuffered(track);
        if (buffered >= 4) {
            // Sizes are multiples of 4096, so writing in fours keeps the write position a multiple
            // of 4 across the wrap. Up to 3 bytes stay in the ring.
            WriteSound(track, write, (free < buffered ? free : buffered) & ~3u);
        } else {
            if (direct.Stopped) return;  // nothing to play: it stays stopped
            // Padding waits until less than a fifth of the buffer is unplayed, which leaves late
            // sound time to arrive.
            if (direct.FreeBytes > uint64_t(track->BlockSize) * 4 / 5) WritePad(track, write, buffered);
        }
    }

    // Started only after the write above, so that the cursor meets sound from its first byte at
    // offset 0.
    if (direct.Stopped) {
        if (DirectSound.PrimaryPending) {
            DirectSound.PrimaryPending = false;
            SetPrimaryFormat(track);
        }
        direct.Stopped = 0;
        Ops().PlayLooping(direct.SoundBuffer);
        direct.LastPlay = 0;
    }
}

void Service() {
    // Adds first and looks afterwards, taking the 1 off again if the counter was busy. Skipping
    // keeps the timer thread from waiting on a driver call.
    if (BusyAdd(1) != 0) {
        BusyAdd(-1);  // a pass or a call is under way
        return;
    }
    const uint32_t now = ClockMilliseconds();
    if (DirectSound.NextService == 0) DirectSound.NextService = now;
    // A signed difference survives the wrap of the millisecond count: now 5 against NextService
    // 0xFFFFFFFB gives 10, which is due.
    if (static_cast<int32_t>(now - DirectSound.NextService) >= 0) {
        DirectSound.NextService = now + kPassInterval;
        for (SoundTrack* track = DirectSound.Tracks; track; track = track->Next)
            if (Direct(track).SoundBuffer) ServiceTrack(track);
    }
    BusyAdd(-1);
}

uint8_t OpenTrack(SoundTrack* track, uint32_t openFlags) {
    ServiceCall call;
    DirectSoundTrackData& direct = Direct(track);
    track->BlockSize = DirectSoundBufferSize(track->BytesPerSecond);
    DebugLine("Using DirectSound\r\n");
    if (!EnsureObject()) return 0;
    direct.CapsFlags = kBufferGlobalFocus | kBufferPlayCursor2;
    if (openFlags & kOpenWantsPan) direct.CapsFlags |= kBufferControlPan;
    if (openFlags & kOpenWantsVolume) direct.CapsFlags |= kBufferControlVolume;
    direct.TotalWritten = 0;
    if (!CreateBuffer(track)) {
        // Other tracks' buffers belong to the object: it goes only with the last.
        if (DirectSound.BufferCount == 0) ReleaseObject();
        return 0;
    }
    // One timer serves the whole list, from the first track until CloseTrack empties it. A tick
    // arriving now finds Busy held and skips.
    if (!DirectSound.Tracks) DirectSound.Timer = Ops().StartTimer(kTimerDelay, kTimerResolution, Service);
    track->Next = DirectSound.Tracks;
    DirectSound.Tracks = track;
    return 1;
}

// The track stays in the list without a buffer, and Service passes over it until StartTrack makes
// a new one.
void StopTrack(SoundTrack* track) {
    ServiceCall call;
    ReleaseBuffer(track);
    if (DirectSound.BufferCount == 0) ReleaseObject();
}

uint8_t StartTrack(SoundTrack* track) {
    ServiceCall call;
    if (Direct(track).SoundBuffer) return 1;
    if (DirectSound.BufferCount == 0 && !EnsureObject()) return 0;
    if (!CreateBuffer(track)) {
        if (DirectSound.BufferCount == 0) ReleaseObject();
        return 0;
    }
    return 1;
}

uint32_t SetVolume(SoundTrack* track, uint32_t volume, uint32_t pan) {
    ServiceCall call;
    void* buffer = Direct(track).SoundBuffer;
    if (!buffer) return 0;
    Ops().SetPan(buffer, DirectSoundPan(pan));
    Ops().SetVolume(buffer, DirectSoundVolume(volume));
    return 0;
}

// Bytes written less those still waiting in the buffer. Service runs before the ServiceCall is
// taken, because inside one it would find Busy held and skip.
uint32_t Position(SoundTrack* track) {
    Service();
    ServiceCall call;
    DirectSoundTrackData& direct = Direct(track);
    // Signed, since after ResetTrack the total is 0 while FreeBytes keeps its old value until the
    // next pass; a negative result reads as 0.
    int64_t raw = direct.TotalWritten;
    if (direct.SoundBuffer) raw -= int64_t(track->BlockSize) - int64_t(direct.FreeBytes);
    uint32_t position = raw < 0 ? 0 : static_cast<uint32_t>(raw);
    const uint32_t now = ClockMilliseconds();
    // At 176400 bytes a second, 20 ms after a sample of 10000 the guess is 10000 + 3528 = 13528.
    if (position == direct.LastRawPosition && position != 0) {
        // Not sampled since: go on by the clock, never past what was written.
        const uint64_t guess =
            direct.LastRawPosition + uint64_t(now - direct.LastRawTime) * track->BytesPerSecond / 1000;
        position = guess < direct.TotalWritten ? static_cast<uint32_t>(guess) : direct.TotalWritten;
    } else {
        direct.LastRawPosition = position;
        direct.LastRawTime = now;
    }
    // A guess may run ahead of the next sample: after 13528, a sample of 13000 reports 13528
    // again, so the position does not step back.
    if (position < direct.LastReported) return direct.LastReported;
    direct.LastReported = position;
    return position;
}

void ResetTrack(SoundTrack* track) {
    ServiceCall call;
    DirectSoundTrackData& direct = Direct(track);
    if (direct.SoundBuffer) {
        Ops().Stop(direct.SoundBuffer);
        Ops().SetPlayPosition(direct.SoundBuffer, 0);
    }
    direct.Stopped = 1;
    direct.DataEnd = kNoPad;
    // LastReported is cleared with the total; otherwise Position would hold the old, higher figure
    // until the new sound passed it.
    direct.LastRawPosition = direct.LastReported = direct.TotalWritten = 0;
}

void CloseTrack(SoundTrack* track) {
    ServiceCall call;
    if (!DirectSound.Tracks) return;
    for (SoundTrack** link = &DirectSound.Tracks; *link; link = &(*link)->Next) {
        if (*link == track) {
            *link = track->Next;
            track->Next = nullptr;
            break;
        }
    }
    // A tick during this call finds Busy held and skips; one that arrives after it walks an empty
    // list.
    if (!DirectSound.Tracks && DirectSound.Timer) {
        Ops().KillTimer(DirectSound.Timer);
        DirectSound.Timer = 0;
    }
    ReleaseBuffer(track);
    if (!DirectSound.Tracks) {
        ReleaseObject();
        DirectSound.PrimaryPending = false;
    }
}

const SoundDriver kDirectSoundDriver = {
    .OpenTrack = OpenTrack,
    .StopTrack = StopTrack,
    .StartTrack = StartTrack,
    .SetVolume = SetVolume,
    .Position = Position,
    .ResetTrack = ResetTrack,
    .CloseTrack = CloseTrack,
    .Service = Service,
};

}  // namespace

const SoundDriver& DirectSoundDriver() { return kDirectSoundDriver; }

// At 176400 bytes a second, 88200 rounds up to 22 * 4096 = 90112.
uint32_t DirectSoundBufferSize(uint32_t bytesPerSecond) {
    uint32_t size = (bytesPerSecond / 2 + 4095) & ~4095u;
    return size < 4096 ? 4096 : size;
}

// 0 gives -10000, 0x8000 gives 0, and 0x10000 or more gives 10000.
int32_t DirectSoundPan(uint32_t pan) {
    if (pan > 0x10000) pan = 0x10000;
    return static_cast<int32_t>(pan * 20000ull / 65536) - 10000;
}

// Linear in decibels and rounded to the nearest step: 0x4000 gives (50000 + 5) / 10 - 10000 =
// -5000.
int32_t DirectSoundVolume(uint32_t volume) {
    if (volume > 0x8000) volume = 0x8000;
    return static_cast<int32_t>((volume * 100000ull / 0x8000 + 5) / 10) - 10000;
}

// With a null argument the first open makes an object; a given one stays the caller's. An
// installed driver is not replaced, and the result then only tells whether it is this one.
extern "C" uint8_t QuorbUseDirectSound(void* directSound) {
    DirectSound.Object = directSound;
    DirectSound.CreatedHere = false;
    if (InstalledSoundDriver.OpenTrack) return InstalledSoundDriver.OpenTrack == kDirectSoundDriver.OpenTrack;
    const LoopingSoundOps* service = CurrentLoopingSound();
    if (!service || !service->Load()) {
        DirectSound.Object = nullptr;
        return 0;
    }
    DirectSound.Service = service;
    InstallSoundDriver(kDirectSoundDriver);
    return 1;
}

extern "C" void QuorbDirectSoundWindow(void* window) {
    DirectSound.Window = window;
    if (!DirectSound.Object || !DirectSound.Service) return;
    ServiceCall call;
    SetCooperativeLevel();
}
