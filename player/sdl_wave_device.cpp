/*
 * Plays wave blocks through SDL's audio queue. Open starts the device, Write hands over a block's
 * bytes at the current volume and notes the queue offset where it ends, and Update marks blocks
 * done once SDL has taken the bytes up to that offset. Reset and Close mark the remaining blocks
 * done. Where SDL audio cannot start, Open passes the request to kNullWaveDevice.
 */
#include "player/sdl_wave_device.h"

#include <SDL.h>

#include <deque>
#include <vector>

#include "sound/clocked_wave.h"

namespace {

struct QueuedBlock {
    WaveBlockHeader* Header;
    uint64_t End;  // queue offset just after the block's last byte
};

struct SdlWave {
    // Must stay the first member, because AsSdl casts between the two pointer types.
    WaveDevice Base;
    SDL_AudioDeviceID Id;
    uint64_t Queued;  // bytes handed to SDL since open
    std::deque<QueuedBlock> Blocks;
    uint32_t Volume;  // right in the high word, left in the low word
    bool EightBit;
    uint16_t Channels;
    std::vector<uint8_t> Scaled;
};

SdlWave* AsSdl(WaveDevice* device) { return reinterpret_cast<SdlWave*>(device); }

bool AudioStarted() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
    // Set before the start, so that SDL leaves SIGINT and SIGTERM alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool FormatPlayable(const WaveFormat* f) {
    return f->FormatTag == 1 && (f->Channels == 1 || f->Channels == 2) &&
           (f->BitsPerSample == 8 || f->BitsPerSample == 16) && f->SamplesPerSecond >= 1000 &&
           f->SamplesPerSecond <= 192000 && f->BlockAlign == f->Channels * (f->BitsPerSample / 8);
}

// About 20 to 40 ms of samples per SDL buffer: short enough that a block
// counts as done close to when it is heard.
uint16_t BufferSamples(uint32_t rate) {
    // At 44100 the bound is 1378: 256 doubles to 1024 and stops, as 2048 is over it. That is about
    // 23 ms.
    uint32_t samples = 256;
    while (samples * 2 <= rate / 32 && samples < 4096) samples *= 2;
    return uint16_t(samples);
}

uint32_t Open(WaveDevice** result, const WaveFormat* format, uintptr_t instance) {
    *result = nullptr;
    if (!AudioStarted()) return kNullWaveDevice.Open(result, format, instance);
    if (!FormatPlayable(format)) return kWaveErrorBadFormat;
    SDL_AudioSpec want{};
    want.freq = int(format->SamplesPerSecond);
    want.format = format->BitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = uint8_t(format->Channels);
    want.samples = BufferSamples(format->SamplesPerSecond);
    SDL_AudioSpec have{};
    // No callback is set, so the device takes queued data. The last 0 allows no format changes:
    // SDL converts if the hardware differs.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) return kWaveErrorAllocated;
    auto* device = new SdlWave{};
    device->Base.Ops = &kSdlWaveDevice;
    device->Id = id;
    device->Volume = 0xFFFFFFFFu;
    device->EightBit = format->BitsPerSample == 8;
    device->Channels = format->Channels;
    // SDL opens a device paused.
    SDL_PauseAudioDevice(id, 0);
    *result = &device->Base;
    return 0;
}

// Blocks whose bytes SDL has all taken are done.
void Update(WaveDevice* base) {
    SdlWave* device = AsSdl(base);
    uint64_t waiting = SDL_GetQueuedAudioSize(device->Id);
    // With 3000 bytes queued and 1200 waiting, 1800 are taken: a block ending at 1000 is done, one
    // ending at 2000 is not.
    uint64_t taken = waiting < device->Queued ? device->Queued - waiting : 0;
    while (!device->Blocks.empty() && device->Blocks.front().End <= taken) {
        MarkWaveBlockDone(device->Blocks.front().Header);
        device->Blocks.pop_front();
    }
}

// The block's samples at the device's volume; the caller's data stays as it is.
const uint8_t* ScaledData(SdlWave* device, const WaveBlockHeader* header) {
    if (device->Volume == 0xFFFFFFFFu) return header->Data;
    uint32_t left = device->Volume & 0xFFFF, right = device->Volume >> 16;
    device->Scaled.assign(header->Data, header->Data + header->Length);
    uint8_t* p = device->Scaled.data();
    if (device->EightBit) {
        for (uint32_t i = 0; i < header->Length; ++i) {
            uint32_t volume = (device->Channels == 2 && (i & 1)) ? right : left;
            // Unsigned samples swing around 128: 228 at volume 32767 becomes 128 + 49 = 177.
            p[i] = uint8_t(128 + (int32_t(p[i]) - 128) * int32_t(volume) / 0xFFFF);
        }
    } else {
        for (uint32_t i = 0; i + 1 < header->Length; i += 2) {
            uint32_t volume = (device->Channels == 2 && ((i / 2) & 1)) ? right : left;
            auto sample = int16_t(uint16_t(p[i] | (p[i + 1] << 8)));
            // The largest product in size, -32768 * 65535, still fits in 32 bits.
            auto scaled = uint16_t(int16_t(int32_t(sample) * int32_t(volume) / 0xFFFF));
            p[i] = uint8_t(scaled);
            p[i + 1] = uint8_t(scaled >> 8);
        }
    }
    return p;
}

uint32_t Write(WaveDevice* base, WaveBlockHeader* header) {
    SdlWave* device = AsSdl(base);
    MarkWaveBlockQueued(header);
    if (header->Length == 0) {
        MarkWaveBlockDone(header);
        return 0;
    }
    if (SDL_QueueAudio(device->Id, ScaledData(device, header), header->Length) != 0) {
        // A refused block is marked done too, so that it does not stay queued.
        MarkWaveBlockDone(header);
        return kWaveErrorAllocated;
    }
    device->Queued += header->Length;
    device->Blocks.push_back({header, device->Queued});
    Update(base);
    return 0;
}

uint32_t Reset(WaveDevice* base) {
    SdlWave* device = AsSdl(base);
    SDL_ClearQueuedAudio(device->Id);
    for (QueuedBlock& block : device->Blocks) MarkWaveBlockDone(block.Header);
    // Queued keeps its value: the cleared bytes then count as taken, and the end offsets of later
    // blocks still fit.
    device->Blocks.clear();
    return 0;
}

uint32_t Close(WaveDevice* base) {
    SdlWave* device = AsSdl(base);
    // Must come before the delete, since the list of waiting blocks lives in the device.
    Reset(base);
    SDL_CloseAudioDevice(device->Id);
    delete device;
    return 0;
}

uint32_t SetVolume(WaveDevice* base, uint32_t volume) {
    // Applies to blocks written from now on; audio already queued keeps its level.
    AsSdl(base)->Volume = volume;
    return 0;
}

}  // namespace

const WaveDeviceOps kSdlWaveDevice = {
    .Name = "sdl",
    .Open = Open,
    .Prepare = MarkWaveBlockPrepared,
    .Unprepare = MarkWaveBlockUnprepared,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
    .Update = Update,
};
