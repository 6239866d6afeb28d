// The system's DirectSound as a looping sound service. DSOUND.DLL is loaded
// at run time, so the player starts on systems without it and keeps the
// wave output driver there. The periodic timer is the multimedia timer.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstddef>

#include "sound/looping_sound.h"

// Four 32-bit fields and a pointer: 20 bytes where pointers take 4, and more on 64-bit systems,
// which the second test lets through.
static_assert(sizeof(DSBUFFERDESC1) == 20 || sizeof(void*) != 4, "buffer description of 20 bytes");

namespace {

using CreateEntry = HRESULT(WINAPI*)(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer);

// Loaded once for the process and never unloaded.
HMODULE library = nullptr;
CreateEntry createEntry = nullptr;

IDirectSound* AsObject(void* object) { return static_cast<IDirectSound*>(object); }
IDirectSoundBuffer* AsBuffer(void* buffer) { return static_cast<IDirectSoundBuffer*>(buffer); }
int32_t Result(HRESULT result) { return static_cast<int32_t>(result); }

// The extra-size field stays 0 from the initializer, so no format bytes are looked for after the
// structure.
WAVEFORMATEX SystemFormat(const WaveFormat& format) {
    WAVEFORMATEX system = {};
    system.wFormatTag = format.FormatTag;
    system.nChannels = format.Channels;
    system.nSamplesPerSec = format.SamplesPerSecond;
    system.nAvgBytesPerSec = format.AverageBytesPerSecond;
    system.nBlockAlign = format.BlockAlign;
    system.wBitsPerSample = format.BitsPerSample;
    return system;
}

// Success is remembered in createEntry; a failure is tried afresh at the next call.
bool Load() {
    if (createEntry) return true;
    // A missing library must not stop the player with a system error box.
    UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE loaded = LoadLibraryA("DSOUND.DLL");
    // The error mode belongs to the whole process, so it goes back as soon as the load has been
    // tried.
    SetErrorMode(previous);
    if (reinterpret_cast<uintptr_t>(loaded) < 32) return false;
    library = loaded;
    createEntry = reinterpret_cast<CreateEntry>(reinterpret_cast<void*>(GetProcAddress(library, "DirectSoundCreate")));
    return createEntry != nullptr;
}

// A null device asks for the default one. Before a successful Load this fails without touching
// *object.
int32_t CreateObject(void** object) {
    if (!createEntry) return Result(E_FAIL);
    LPDIRECTSOUND created = nullptr;
    HRESULT result = createEntry(nullptr, &created, nullptr);
    *object = created;
    return Result(result);
}

void ReleaseObject(void* object) { AsObject(object)->Release(); }

int32_t SetCooperativeLevel(void* object, void* window, uint32_t level) {
    return Result(AsObject(object)->SetCooperativeLevel(static_cast<HWND>(window), level));
}

int32_t CreateBuffer(void* object, const LoopingBufferDescription* description, void** buffer) {
    WAVEFORMATEX format = {};
    DSBUFFERDESC system = {};
    // The shorter, older size tells DirectSound to read just the fields up to the format pointer,
    // though the structure declared here is the larger one.
    system.dwSize = sizeof(DSBUFFERDESC1);
    system.dwFlags = description->Flags;
    system.dwBufferBytes = description->BufferBytes;
    if (description->Format) {
        format = SystemFormat(*description->Format);
        // Points at the local above, which has to live until CreateSoundBuffer returns and so is
        // declared outside this block. A primary buffer comes without a format and keeps null.
        system.lpwfxFormat = &format;
    }
    LPDIRECTSOUNDBUFFER created = nullptr;
    HRESULT result = AsObject(object)->CreateSoundBuffer(&system, &created, nullptr);
    *buffer = created;
    return Result(result);
}

void ReleaseBuffer(void* buffer) { AsBuffer(buffer)->Release(); }

int32_t GetPlayCursor(void* buffer, uint32_t* play) {
    DWORD playCursor = 0, writeCursor = 0;
    HRESULT result = AsBuffer(buffer)->GetCurrentPosition(&playCursor, &writeCursor);
    // Left alone on failure: ServiceTrack puts its last cursor in *play beforehand and so sees no
    // progress.
    if (SUCCEEDED(result)) *play = playCursor;
    return Result(result);
}

// A range running past the buffer's end comes back in two parts: 4000 bytes at 88000 of 90112 give
// 2112 there and 1888 at offset 0. Flags of 0 make DirectSound use the given offset, not its write
// cursor.
int32_t Lock(void* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
             uint32_t* bytes2) {
    DWORD size1 = 0, size2 = 0;
    HRESULT result = AsBuffer(buffer)->Lock(offset, bytes, part1, &size1, part2, &size2, 0);
    if (result == DSERR_BUFFERLOST) {
        // The buffer's memory was taken away (another program took the
        // device): get it back once and try again.
        AsBuffer(buffer)->Restore();
        result = AsBuffer(buffer)->Lock(offset, bytes, part1, &size1, part2, &size2, 0);
    }
    // The sizes are written only on success, and a missing second part counts as 0 bytes.
    if (FAILED(result)) return Result(result);
    *bytes1 = size1;
    *bytes2 = *part2 ? size2 : 0;
    return 0;
}

int32_t Unlock(void* buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
    return Result(AsBuffer(buffer)->Unlock(part1, bytes1, part2, bytes2));
}

int32_t PlayLooping(void* buffer) { return Result(AsBuffer(buffer)->Play(0, 0, DSBPLAY_LOOPING)); }
int32_t Stop(void* buffer) { return Result(AsBuffer(buffer)->Stop()); }
int32_t SetPlayPosition(void* buffer, uint32_t offset) {
    return Result(AsBuffer(buffer)->SetCurrentPosition(offset));
}

int32_t SetFormat(void* buffer, const WaveFormat* format) {
    WAVEFORMATEX system = SystemFormat(*format);
    return Result(AsBuffer(buffer)->SetFormat(&system));
}

int32_t SetPan(void* buffer, int32_t pan) { return Result(AsBuffer(buffer)->SetPan(pan)); }
int32_t SetVolume(void* buffer, int32_t volume) { return Result(AsBuffer(buffer)->SetVolume(volume)); }

// Runs on the timer's thread, not the player's. The function to call travels as the event's user
// value, set in StartTimer.
void CALLBACK TimerTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<void (*)()>(user)();
}

// Gives 0 when the timer cannot be started, which CloseTrack takes as no timer to kill.
uintptr_t StartTimer(uint32_t delay, uint32_t resolution, void (*tick)()) {
    return timeSetEvent(delay, resolution, TimerTick, reinterpret_cast<DWORD_PTR>(tick),
                        TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

void KillTimer(uintptr_t timer) { timeKillEvent(static_cast<UINT>(timer)); }

// FALSE ends the enumeration, so the first top-level window of this process is taken; TRUE goes on
// to the next.
BOOL CALLBACK TakeOwnWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Falls back to the calling thread's active window, which may be null as well.
void* ProcessWindow() {
    HWND found = nullptr;
    EnumWindows(TakeOwnWindow, reinterpret_cast<LPARAM>(&found));
    return found ? found : GetActiveWindow();
}

}  // namespace

const LoopingSoundOps kSystemDirectSound = {
    .Name = "directsound",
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
