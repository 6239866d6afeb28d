// The system's waveOut service as a wave device: blocks are handed over as
// they are (our block header has the layout of the system's), done flags
// are set by the service, no callback is asked for.
#include <windows.h>
#include <mmsystem.h>

#include <cstddef>

#include "sound/wave_device.h"

// AsSystemHeader only reinterprets the pointer, so the fields used on both sides must sit at the
// same offsets. A mismatch stops the build here instead of upsetting headers during playback.
static_assert(sizeof(WAVEHDR) == sizeof(WaveBlockHeader), "block header layout");
static_assert(offsetof(WAVEHDR, lpData) == offsetof(WaveBlockHeader, Data), "block header layout");
static_assert(offsetof(WAVEHDR, dwBufferLength) == offsetof(WaveBlockHeader, Length),
              "block header layout");
static_assert(offsetof(WAVEHDR, dwFlags) == offsetof(WaveBlockHeader, Flags), "block header layout");
// The driver tests and changes these bits through its own constants, in the same word that the
// service updates.
static_assert(WHDR_DONE == kWaveBlockDone && WHDR_PREPARED == kWaveBlockPrepared &&
                  WHDR_INQUEUE == kWaveBlockQueued,
              "block flags");
static_assert(MMSYSERR_ALLOCATED == kWaveErrorAllocated, "error codes");

namespace {

// Base has to stay the first member: the casts from WaveDevice* back to this type rely on both
// having the same address.
struct SystemWaveDevice {
    WaveDevice Base;
    HWAVEOUT Handle;
};

HWAVEOUT HandleOf(WaveDevice* device) { return reinterpret_cast<SystemWaveDevice*>(device)->Handle; }
WAVEHDR* AsSystemHeader(WaveBlockHeader* header) { return reinterpret_cast<WAVEHDR*>(header); }

// Gives back waveOut's error with *result null, or 0 with a device that lives until Close.
uint32_t Open(WaveDevice** result, const WaveFormat* format, uintptr_t instance) {
    *result = nullptr;
    WAVEFORMATEX systemFormat = {};
    systemFormat.wFormatTag = format->FormatTag;
    systemFormat.nChannels = format->Channels;
    systemFormat.nSamplesPerSec = format->SamplesPerSecond;
    systemFormat.nAvgBytesPerSec = format->AverageBytesPerSecond;
    systemFormat.nBlockAlign = format->BlockAlign;
    systemFormat.wBitsPerSample = format->BitsPerSample;
    HWAVEOUT handle = nullptr;
    MMRESULT error = waveOutOpen(&handle, WAVE_MAPPER, &systemFormat, 0, instance, CALLBACK_NULL);
    if (error != MMSYSERR_NOERROR) return error;
    auto* device = new SystemWaveDevice{{&kSystemWaveOutDevice}, handle};
    *result = &device->Base;
    return 0;
}

uint32_t Prepare(WaveDevice* device, WaveBlockHeader* header) {
    return waveOutPrepareHeader(HandleOf(device), AsSystemHeader(header), sizeof(WAVEHDR));
}

uint32_t Unprepare(WaveDevice* device, WaveBlockHeader* header) {
    return waveOutUnprepareHeader(HandleOf(device), AsSystemHeader(header), sizeof(WAVEHDR));
}

// The service goes on using the header and its data after this returns, so neither may be freed or
// refilled before the done flag is set.
uint32_t Write(WaveDevice* device, WaveBlockHeader* header) {
    return waveOutWrite(HandleOf(device), AsSystemHeader(header), sizeof(WAVEHDR));
}

uint32_t Reset(WaveDevice* device) { return waveOutReset(HandleOf(device)); }

// The wrapper is deleted whatever waveOutClose returns, so the device pointer is dead after this
// call.
uint32_t Close(WaveDevice* device) {
    MMRESULT result = waveOutClose(HandleOf(device));
    delete reinterpret_cast<SystemWaveDevice*>(device);
    return result;
}

// The low word of volume is the left channel, the high word the right.
uint32_t SetVolume(WaveDevice* device, uint32_t volume) {
    UINT identifier = 0;
    waveOutGetID(HandleOf(device), &identifier);
    // The first parameter takes either a device identifier or an open handle, hence the cast of a
    // small number to a handle type.
    MMRESULT result =
        waveOutSetVolume(reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(identifier)), volume);
    // A device opened through the wave mapper may report the mapper as its
    // identifier, which not every system takes: then the open handle itself.
    if (result != MMSYSERR_NOERROR) result = waveOutSetVolume(HandleOf(device), volume);
    return result;
}

}  // namespace

const WaveDeviceOps kSystemWaveOutDevice = {
    .Name = "waveout",
    .Open = Open,
    .Prepare = Prepare,
    .Unprepare = Unprepare,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
};
