/*
 * Simulates a playing wave device from the clock alone, and builds the "null" device on it.
 * Positions are byte totals since the start; the played position is worked out from an anchor, a
 * pair of time and position that moves when playing resumes, stalls or is reset. No thread runs
 * here: blocks are marked done only inside the calls that pass in the time.
 */
#include "sound/clocked_wave.h"

#include "platform/platform.h"

void StartWavePlaying(WavePlaying* playing, const WaveFormat& format, uint32_t now) {
    *playing = WavePlaying{};
    // A format with rate 0 plays at 1 byte per second, so the position still advances.
    playing->ByteRate = format.AverageBytesPerSecond ? format.AverageBytesPerSecond : 1;
    playing->AnchorTime = now;
}

uint64_t WavePlayedAt(const WavePlaying& playing, uint32_t now) {
    if (playing.Stalled) return playing.AnchorPlayed;
    // The 32-bit subtraction stays right when the millisecond clock wraps past zero. At 22050
    // bytes per second, 500 ms add 11025 bytes, capped at what was queued.
    uint64_t elapsed = static_cast<uint32_t>(now - playing.AnchorTime);
    uint64_t played = playing.AnchorPlayed + elapsed * playing.ByteRate / 1000;
    return played < playing.Queued ? played : playing.Queued;
}

uint64_t PlayWaveUntil(WavePlaying* playing, uint32_t now) {
    uint64_t played = WavePlayedAt(*playing, now);
    // End is a running total, so with blocks ending at 1000 and 2000 a position of 1500 finishes
    // only the first.
    while (!playing->Queue.empty() && playing->Queue.front().End <= played) {
        WaveBlockHeader* header = playing->Queue.front().Header;
        playing->Queue.pop_front();
        MarkWaveBlockDone(header);
    }
    return played;
}

void QueueWaveBlock(WavePlaying* playing, WaveBlockHeader* header, uint32_t now) {
    // Once everything has played, the anchor moves to now; otherwise the idle time would count as
    // playing the new block.
    if (PlayWaveUntil(playing, now) == playing->Queued) {
        playing->AnchorPlayed = playing->Queued;
        playing->AnchorTime = now;
    }
    playing->Queued += header->Length;
    MarkWaveBlockQueued(header);
    playing->Queue.push_back({header, playing->Queued});
    // Finishes an empty block at once if nothing is ahead of it.
    PlayWaveUntil(playing, now);
}

void ResetWavePlaying(WavePlaying* playing, uint32_t now) {
    // Bytes not yet played count as dropped, and the position jumps to Queued instead of returning
    // to zero.
    playing->Dropped += playing->Queued - PlayWaveUntil(playing, now);
    playing->AnchorPlayed = playing->Queued;
    playing->AnchorTime = now;
    for (QueuedWaveBlock& block : playing->Queue) MarkWaveBlockDone(block.Header);
    playing->Queue.clear();
}

void SetWavePlayingStalled(WavePlaying* playing, bool stalled, uint32_t now) {
    // The position must be taken under the old Stalled value, so that time spent stalled is never
    // counted as played.
    playing->AnchorPlayed = WavePlayedAt(*playing, now);
    playing->AnchorTime = now;
    playing->Stalled = stalled;
}

namespace {

// Base must stay the first member, because AsNull casts its address back to the whole device.
struct NullDevice {
    WaveDevice Base;
    WavePlaying Playing;
};

NullDevice* AsNull(WaveDevice* device) { return reinterpret_cast<NullDevice*>(device); }

uint32_t Open(WaveDevice** result, const WaveFormat* format, uintptr_t) {
    auto* device = new NullDevice{};
    device->Base.Ops = &kNullWaveDevice;
    StartWavePlaying(&device->Playing, *format, ClockMilliseconds());
    *result = &device->Base;
    return 0;
}

uint32_t Write(WaveDevice* device, WaveBlockHeader* header) {
    QueueWaveBlock(&AsNull(device)->Playing, header, ClockMilliseconds());
    return 0;
}

uint32_t Reset(WaveDevice* device) {
    ResetWavePlaying(&AsNull(device)->Playing, ClockMilliseconds());
    return 0;
}

uint32_t Close(WaveDevice* device) {
    delete AsNull(device);
    return 0;
}

uint32_t SetVolume(WaveDevice*, uint32_t) { return 0; }

void Update(WaveDevice* device) { PlayWaveUntil(&AsNull(device)->Playing, ClockMilliseconds()); }

}  // namespace

const WaveDeviceOps kNullWaveDevice = {
    .Name = "null",
    .Open = Open,
    .Prepare = MarkWaveBlockPrepared,
    .Unprepare = MarkWaveBlockUnprepared,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
    .Update = Update,
};
