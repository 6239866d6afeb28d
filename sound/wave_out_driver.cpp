/*
 * Feeds tracks from their ring buffers to wave devices and keeps the books for their play
 * positions. OpenTrack allocates a track's two blocks, and OpenDevice prepares them and tries the
 * device with a short silence before the track joins the list that Service walks. Service refills
 * a block that is done, writes it and extends the time span that Position later reads. StopTrack
 * gives up only the device, so StartTrack can open a new one on the same blocks; CloseTrack also
 * frees the blocks and unlinks the track.
 */
#include "sound/wave_out_driver.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "container/container.h"
#include "platform/aligned_memory.h"
#include "platform/platform.h"
#include "sound/sound_state.h"
#include "sound/sound_track.h"
#include "sound/wave_device.h"

namespace {

// Distance from a block's header to its sample data; the allocation in OpenTrack and BlockData
// must agree on it.
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kProbeBytes = 4;
constexpr uint32_t kProbeTimeout = 1000;  // ms a device gets to play the probe
constexpr uint32_t kInvalidHandleError = 5;  // MMSYSERR_INVALHANDLE

// The tracks this driver has opened, newest first, linked through Next.
SoundTrack* WaveOutTracks = nullptr;

WaveTrackData& Wave(SoundTrack* track) { return track->Driver.Wave; }
uint8_t* BlockData(WaveBlockHeader* header) {
    return reinterpret_cast<uint8_t*>(header) + kHeaderBytes;
}

// Update is optional: the waveOut table leaves it null. The wait loops call it on each pass,
// before they look at the done flags.
void UpdateDevice(SoundTrack* track) {
    WaveDevice* device = track->WaveHandle;
    if (device && device->Ops->Update) device->Ops->Update(device);
}

// Waits, polling the clock, until both blocks are done. A device that keeps
// a block after a reset would hang the player, so the wait is bounded.
void WaitForBothBlocks(SoundTrack* track) {
    WaveTrackData& wave = Wave(track);
    uint32_t start = ClockMilliseconds();
    while (!WaveBlockIsDone(wave.Header0) || !WaveBlockIsDone(wave.Header1)) {
        UpdateDevice(track);
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (ClockMilliseconds() - start >= kProbeTimeout) break;
    }
}

// The order matters: Reset makes the device give back queued blocks, and only blocks that are done
// can be unprepared, which must happen before Close. Without a device this does nothing and
// returns 0, so closing a stopped track is allowed.
uint32_t CloseDevice(SoundTrack* track) {
    WaveDevice* device = track->WaveHandle;
    if (!device) return 0;
    WaveTrackData& wave = Wave(track);
    device->Ops->Reset(device);
    WaitForBothBlocks(track);
    device->Ops->Unprepare(device, wave.Header0);
    device->Ops->Unprepare(device, wave.Header1);
    uint32_t result = device->Ops->Close(device);
    track->WaveHandle = nullptr;
    return result;
}

uint8_t OpenDevice(SoundTrack* track) {
    WaveTrackData& wave = Wave(track);
    WaveFormat format = TrackWaveFormat(track);
    DebugLine("Using standard waveOut\r\n");
    const WaveDeviceOps* ops = CurrentWaveDevice();
    WaveDevice* device = nullptr;
    uint32_t error = ops->Open(&device, &format, wave.OpenFlagsCopy);
    if (error != 0 || !device) {
        char line[64];
        std::snprintf(line, sizeof line, "WaveOut open failed - error #: %d\r\n",
                      static_cast<int32_t>(error));
        DebugLine(line);
        return 0;
    }
    track->WaveHandle = device;
    // A device may have handed out one of another kind (SDL's and the web's
    // fall back to the null device): from now on its own operations.
    ops = device->Ops;

    // Clearing the header drops flags left by an earlier device when StartTrack reopens. Data and
    // Length are set before Prepare because waveOut requires both by then.
    for (WaveBlockHeader* header : {wave.Header0, wave.Header1}) {
        std::memset(header, 0, kHeaderBytes);
        header->Data = BlockData(header);
        header->Length = track->BlockSize;
        ops->Prepare(device, header);
    }
    // The second block is free for the first write.
    wave.Header1->Flags |= kWaveBlockDone;

    // A device that cannot play four bytes of silence within a second counts
    // as failed.
    wave.Header0->Length = kProbeBytes;
    std::memset(BlockData(wave.Header0), SilenceByte(track), track->BlockSize);
    ops->Write(device, wave.Header0);
    uint32_t start = ClockMilliseconds();
    for (;;) {
        UpdateDevice(track);
        // Both blocks are done at this point, so the first two Service calls each find a free one.
        if (WaveBlockIsDone(wave.Header0)) return 1;
        if (ClockMilliseconds() - start >= kProbeTimeout) break;
    }
    // Marked by hand so that the wait inside CloseDevice does not spend another second on this
    // block.
    wave.Header0->Flags |= kWaveBlockDone;
    CloseDevice(track);
    return 0;
}

// Walks the links rather than the tracks, so the head needs no special case. A track that is not
// listed changes nothing.
void Unlink(SoundTrack* track) {
    for (SoundTrack** link = &WaveOutTracks; *link; link = &(*link)->Next) {
        if (*link == track) {
            *link = track->Next;
            track->Next = nullptr;
            return;
        }
    }
}

void Service();

uint8_t OpenTrack(SoundTrack* track, uint32_t openFlags) {
    WaveTrackData& wave = Wave(track);
    track->BlockSize = WaveBlockSize(track->BytesPerSecond);
    // Both headers and their data in one block, not counted in the handle.
    auto* blocks = static_cast<uint8_t*>(AlignedAlloc(2 * track->BlockSize + 2 * kHeaderBytes));
    if (!blocks) return 0;
    wave.Header0 = reinterpret_cast<WaveBlockHeader*>(blocks);
    // With a block size of 8192, Header1 starts at 32 + 8192 = 8224 of 16448 bytes. Header0 is the
    // start of the allocation, so freeing it releases both blocks.
    wave.Header1 = reinterpret_cast<WaveBlockHeader*>(blocks + kHeaderBytes + track->BlockSize);
    // Kept for StartTrack, which reopens the device without being given the flags again.
    wave.OpenFlagsCopy = openFlags;
    if (!OpenDevice(track)) {
        AlignedFree(blocks);
        wave.Header0 = wave.Header1 = nullptr;
        return 0;
    }
    track->Next = WaveOutTracks;
    WaveOutTracks = track;
    return 1;
}

void StopTrack(SoundTrack* track) { CloseDevice(track); }

uint8_t StartTrack(SoundTrack* track) {
    if (!Wave(track).Header0) return 0;
    if (track->WaveHandle) return 1;
    return OpenDevice(track);
}

// Pan 0x8000 is the centre, with both sides at full volume; moving away from it lowers only the
// opposite side. Volume 0x8000 with pan 0x4000 gives right 0x4000 and left 0x8000, passed on as
// 0x40008000.
uint32_t SetVolume(SoundTrack* track, uint32_t volume, uint32_t pan) {
    if (volume > 0xFFFF) volume = 0xFFFF;
    if (pan > 0x10000) pan = 0x10000;
    uint32_t left = volume;
    uint32_t right = volume;
    if (pan < 0x8000)
        right = volume * pan / 0x8000;
    else if (pan > 0x8000)
        left = volume * (0x10000 - pan) / 0x8000;
    WaveDevice* device = track->WaveHandle;
    if (!device) return kInvalidHandleError;
    return device->Ops->SetVolume(device, right * 65536 + left);
}

// Adds the finished spans to the elapsed share of the current one. With 22050 bytes spanning 1000
// ms, 500 ms in counts 11025; once the span's time is over it counts in full and no further.
uint32_t Position(SoundTrack* track) {
    Service();
    WaveTrackData& wave = Wave(track);
    // A start of zero means that no span has begun.
    if (wave.SpanStart == 0) return 0;
    uint32_t elapsed = ClockMilliseconds() - wave.SpanStart;
    uint32_t counted = wave.SpanBytes;
    if (elapsed < wave.SpanTime)
        counted = static_cast<uint32_t>(static_cast<uint64_t>(wave.SpanBytes) * elapsed /
                                        wave.SpanTime);
    return wave.PlayedBytes + counted;
}

void ResetTrack(SoundTrack* track) {
    WaveDevice* device = track->WaveHandle;
    if (device) device->Ops->Reset(device);
    WaveTrackData& wave = Wave(track);
    wave.PlayedBytes = wave.SpanStart = wave.SpanTime = wave.SpanBytes = 0;
}

// The device must let go of the blocks before they are freed.
void CloseTrack(SoundTrack* track) {
    if (!WaveOutTracks) return;
    CloseDevice(track);
    WaveTrackData& wave = Wave(track);
    AlignedFree(wave.Header0);
    wave.Header0 = wave.Header1 = nullptr;
    Unlink(track);
}

// Hands at most one block per track to its device.
void ServiceTrack(SoundTrack* track) {
    WaveTrackData& wave = Wave(track);
    UpdateDevice(track);
    bool done0 = WaveBlockIsDone(wave.Header0);
    bool done1 = WaveBlockIsDone(wave.Header1);
    // With neither block queued the device has run out of sound.
    if (done0 && done1) track->Starved = 1;
    uint32_t buffered = LoadBuffered(track);
    // A 16-bit stereo frame takes four bytes, so fewer are left to wait. Stopped tracks stay on
    // the list without a device and end here too.
    if (buffered <= 3 || !track->WaveHandle) return;
    WaveBlockHeader* header = done0 ? wave.Header0 : done1 ? wave.Header1 : nullptr;
    if (!header) return;

    uint32_t n = buffered < track->BlockSize ? buffered : track->BlockSize;
    uint8_t* data = BlockData(header);
    track->ReadPtr = CopyFromRing(data, track->ReadPtr, track->BufferStart, track->BufferEnd, n);
    // Counted off only after the copy, so the space is not given back while it is still being
    // read.
    SubtractBuffered(track, n);
    header->Length = n;
    // Cleared before Write: clearing it afterwards could wipe out the done flag of a block that
    // had already finished.
    __atomic_store_n(&header->Flags, header->Flags & ~kWaveBlockDone, __ATOMIC_RELEASE);
    std::memset(data + n, SilenceByte(track), track->BlockSize - n);
    track->WaveHandle->Ops->Write(track->WaveHandle, header);

    uint32_t now = ClockMilliseconds();
    // At 22050 bytes a second, a first block of 8192 bytes makes a span of 371 ms. A second one
    // 100 ms later extends it to 16384 bytes and 743 ms. One written 800 ms after the start finds
    // the span over, moves 16384 to PlayedBytes and begins anew.
    if (wave.SpanStart == 0) {
        wave.SpanStart = now;
        wave.SpanBytes = n;
    } else if (static_cast<int32_t>(now - (wave.SpanStart + wave.SpanTime)) > 0) {
        // The old span has finished playing: this block starts a new one.
        wave.PlayedBytes += wave.SpanBytes;
        wave.SpanStart = now;
        wave.SpanBytes = n;
    } else {
        wave.SpanBytes += n;
    }
    // Worked out from the span's total, so rounding does not add up block by block. The product
    // needs 64 bits.
    wave.SpanTime = static_cast<uint32_t>(static_cast<uint64_t>(wave.SpanBytes) * 1000 /
                                          track->BytesPerSecond);
}

void Service() {
    for (SoundTrack* track = WaveOutTracks; track; track = track->Next) ServiceTrack(track);
}

const SoundDriver kWaveOutDriver = {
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

const SoundDriver& WaveOutDriver() { return kWaveOutDriver; }

uint32_t WaveBlockSize(uint32_t bytesPerSecond) {
    // For 44100 bytes a second: 11025 + 4095 = 15120, cut down to 12288.
    uint32_t size = (bytesPerSecond / 4 + 4095) & ~4095u;
    // A rate word below 4 Hz would give empty blocks.
    return size < 4096 ? 4096 : size;
}

SoundTrack* WaveOutTrackList() { return WaveOutTracks; }

WaveFormat TrackWaveFormat(const SoundTrack* track) {
    WaveFormat format = {};
    format.FormatTag = 1;
    format.Channels = track->IsStereo ? 2 : 1;
    format.SamplesPerSecond = track->SampleRate;
    format.BitsPerSample = track->Is16Bit ? 16 : 8;
    // 16-bit stereo gives 2 * 2 = 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
    format.BlockAlign = static_cast<uint16_t>(format.BitsPerSample / 8 * format.Channels);
    format.AverageBytesPerSecond = format.BlockAlign * track->SampleRate;
    return format;
}
