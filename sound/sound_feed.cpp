#include "sound/sound_feed.h"

#include "sound/audio_chunk.h"
#include "sound/sound_driver.h"
#include "sound/sound_track.h"
#include "sound/track_setup.h"

namespace {

uint32_t ChunkBytes(const Quorb* handle, int track) {
    return AudioChunkBytes(handle->AudioChunk[track], handle->AudioRate[track]);
}

void FeedTrack(Quorb* handle, int index, uint32_t s) {
    SoundTrack* track = handle->Tracks[index];
    QuorbServiceSound();

    uint32_t buffered = LoadBuffered(track);
    // What does not fit into the ring is lost. Compared as free space, so
    // that a damaged decoded size near 2^32 cannot wrap the sum.
    uint32_t room = track->BufferSize - buffered;
    if (s > room) s = room;
    // Only whole sample frames, so that no frame ever straddles the ring's end.
    s -= s % SampleFrameBytes(track);

    if (track->StarvedSeen) {
        track->Starved = 0;
        track->StarvedSeen = 0;
    }

    // After the device ran dry, top the chunk up with silence to a full lead.
    uint32_t f = 0;
    if (track->Starved) {
        track->StarvedSeen = 1;
        if (s < track->PrefillSize && track->WrittenTotal != 0) {
            f = track->PrefillSize - s;
            if (f > track->BufferSize - buffered - s) f = track->BufferSize - buffered - s;
        }
    }
    if (f != 0) {
        track->SilenceCount++;
        track->WritePtr = FillRingWithSilence(track->WritePtr, track->BufferStart, track->BufferEnd,
                                              f, SilenceByte(track));
        // The clock waits for the silence too.
        track->ExpectedBase += f;
    }

    if (s != 0) {
        const uint8_t* chunk = handle->AudioChunk[index];
        if (handle->AudioRate[index] & QUORB_RATE_COMPRESSED)
            DecodeAudioChunk(chunk, s, AudioScratch, track->BufferStart, track->BufferEnd,
                             track->WritePtr, SilenceByte(track));
        else
            CopyAudioChunk(chunk + 4, s, track->BufferStart, track->BufferEnd, track->WritePtr);
    }

    track->WrittenTotal += s + f;
    AddBuffered(track, s + f);
    track->WritePtr += s;
    if (track->WritePtr >= track->BufferEnd) track->WritePtr -= track->BufferSize;
}

}  // namespace

void FeedSoundTracks(Quorb* handle) {
    uint32_t enabled = (handle->OpenFlags & QUORB_OPEN_TRACK_MASK) >> QUORB_OPEN_TRACK_SHIFT;
    bool first = true;
    for (int index = 0; index < QUORB_TRACKS; ++index) {
        if (!(enabled & (1u << index)) || !handle->Tracks[index]) continue;
        uint32_t s = ChunkBytes(handle, index);
        if (first) {
            // No chunk for the first enabled track: no track is fed this frame.
            handle->Tracks[index]->NoData = s == 0 ? 1 : 0;
            if (s == 0) return;
            first = false;
        }
        FeedTrack(handle, index, s);
    }
}
