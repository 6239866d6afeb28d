#include "sound/track_setup.h"

#include <cstring>

#include "decode/sound_service.h"
#include "platform/memory.h"
#include "quorb/quorbblit.h"
#include "sound/sound_driver.h"
#include "sound/sound_track.h"

namespace {

// Beyond this rate a second of sound times 1024 no longer fits the clock's
// 32-bit fixed-point fields; such a rate word is damage, not sound.
constexpr uint32_t kLargestBytesPerSecond = 0x7FFFFF;

// bytesPerSecond × 1024 × frameTime / 100000 without overflowing 64 bits.
uint32_t FrameBytesX1024(uint32_t bytesPerSecond, uint32_t frameTime) {
    uint64_t perSecondX1024 = static_cast<uint64_t>(bytesPerSecond) * 1024;
    uint64_t whole = perSecondX1024 * (frameTime / 100000);
    uint64_t part = perSecondX1024 * (frameTime % 100000) / 100000;
    return static_cast<uint32_t>(whole + part);
}

bool SetUpTrack(Quorb* handle, SoundTrack* track, int index) {
    if (!InstalledSoundDriver.OpenTrack) QuorbUseWaveOut();
    uint32_t rateWord = handle->AudioRate[index];
    uint32_t rate = (rateWord & QUORB_RATE_PRESENT) ? rateWord & QUORB_RATE_MASK : 0;
    if (rate == 0) return false;
    uint32_t bytesPerSecond =
        rate * ((rateWord & QUORB_RATE_16BIT) ? 2 : 1) * ((rateWord & QUORB_RATE_STEREO) ? 2 : 1);
    if (bytesPerSecond > kLargestBytesPerSecond) return false;

    if (!AudioScratch) {
        AudioScratch = static_cast<uint8_t*>(CountedAlloc(handle, kAudioScratchBytes));
        if (!AudioScratch) return false;
    }

    std::memset(track, 0, sizeof *track);
    track->FrameBytesX1024 = FrameBytesX1024(bytesPerSecond, handle->FrameTime);
    track->LateX1024 = bytesPerSecond * 512;
    // One second of sound and two frames more, in whole 4096-byte pages.
    uint32_t size = (bytesPerSecond + track->FrameBytesX1024 / 512 + 4095) & ~4095u;
    if (size < 8192) size = 8192;
    track->BufferSize = size;
    track->BytesPerSecond = bytesPerSecond;
    track->SampleRate = rate;
    track->Is16Bit = (rateWord & QUORB_RATE_16BIT) ? 1 : 0;
    track->IsStereo = (rateWord & QUORB_RATE_STEREO) ? 1 : 0;

    auto* ring = static_cast<uint8_t*>(CountedAlloc(handle, size));
    if (!ring) return false;
    // Silence from the start, so that a replayed lead never plays stale memory.
    std::memset(ring, SilenceByte(track), size);
    track->BufferStart = track->ReadPtr = track->WritePtr = ring;
    track->BufferEnd = ring + size;

    if (!InstalledSoundDriver.OpenTrack(track, handle->OpenFlags)) {
        AlignedFree(ring);
        handle->MemoryInUse -= size;
        return false;
    }
    // A lead larger than the ring could not be held ahead.
    uint32_t prefill = handle->AudioSize[index] & ~3u;
    track->PrefillSize = prefill < size ? prefill : size;

    if (handle->MasterTrack == -1) handle->MasterTrack = index;
    OpenTrackCount++;
    return true;
}

int TracksInUse(const Quorb* handle) {
    int count = 0;
    for (SoundTrack* track : handle->Tracks) count += track != nullptr;
    return count;
}

}  // namespace

void OpenSoundTracks(Quorb* handle, uint32_t trackRequests) {
    uint32_t requests = (trackRequests & QUORB_OPEN_TRACK_MASK) >> QUORB_OPEN_TRACK_SHIFT;
    // The blit library's long table rebuilds and the decoder's colour
    // remapping service the sound from now on.
    if (requests) {
        QuorbBlitSetSoundService(QuorbServiceSound);
        SetDecoderSoundService(QuorbServiceSound);
    }
    for (int index = 0; index < QUORB_TRACKS; ++index) {
        if (!(requests & (1u << index))) continue;
        auto* track = static_cast<SoundTrack*>(CountedAlloc(handle, sizeof(SoundTrack)));
        if (!track) continue;
        if (SetUpTrack(handle, track, index)) {
            handle->OpenFlags |= 1u << (QUORB_OPEN_TRACK_SHIFT + index);
            handle->Tracks[index] = track;
        } else {
            AlignedFree(track);
            handle->MemoryInUse -= sizeof(SoundTrack);
            handle->Tracks[index] = nullptr;
        }
    }
}

void RewindSoundTracks(Quorb* handle) {
    if (handle->MasterTrack < 0 || handle->MasterTrack >= QUORB_TRACKS) return;
    SoundTrack* master = handle->Tracks[handle->MasterTrack];
    if (!master || master->WrittenTotal == 0) return;
    // Another handle's tracks play on the same devices' clock: leave them be.
    if (TracksInUse(handle) != OpenTrackCount) return;
    for (SoundTrack* track : handle->Tracks)
        if (track) RestartTrack(track);
}

void RestartTrack(SoundTrack* track) {
    // The ring is emptied first: a driver servicing from a thread of its
    // own must find nothing left to play once the track is reset.
    ExchangeBuffered(track, 0);
    track->ReadPtr = track->WritePtr;
    if (InstalledSoundDriver.ResetTrack) InstalledSoundDriver.ResetTrack(track);
    track->LateX1024 -= track->ExpectedX1024;
    track->ExpectedBase = 0;
    track->ExpectedX1024 = 0;
    track->WrittenTotal = 0;
}

void CloseSoundTracks(Quorb* handle) {
    if (handle->MasterTrack != -1) {
        for (SoundTrack*& track : handle->Tracks) {
            if (!track) continue;
            if (InstalledSoundDriver.CloseTrack) InstalledSoundDriver.CloseTrack(track);
            AlignedFree(track->BufferStart);
            AlignedFree(track);
            track = nullptr;
            OpenTrackCount--;
        }
        handle->MasterTrack = -1;
    }
    if (OpenTrackCount == 0 && AudioScratch) {
        AlignedFree(AudioScratch);
        AudioScratch = nullptr;
    }
}
