// Wave devices with no sound hardware behind them play by the clock: blocks
// play at the byte rate of their format as ClockMilliseconds() moves on and
// are marked done when their last byte has played. The null device is this
// and nothing more: it discards the sound.
#pragma once

#include <cstdint>
#include <deque>

#include "sound/wave_device.h"

extern const WaveDeviceOps kNullWaveDevice;

struct QueuedWaveBlock {
    WaveBlockHeader* Header;
    uint64_t End;  // stream offset just after the block's last byte
};

// The playing model: bytes of the stream played at AnchorTime were
// AnchorPlayed; playing goes on at the byte rate until Queued. The anchor
// stays where playing last started, so that rounding never adds up to drift.
struct WavePlaying {
    uint32_t ByteRate = 1;
    bool Stalled = false;
    uint64_t Queued = 0;
    uint64_t AnchorPlayed = 0;
    uint32_t AnchorTime = 0;
    uint64_t Dropped = 0;  // bytes a reset threw away unplayed
    std::deque<QueuedWaveBlock> Queue;
};

void StartWavePlaying(WavePlaying* playing, const WaveFormat& format, uint32_t now);
// Bytes played by now, without moving on.
uint64_t WavePlayedAt(const WavePlaying& playing, uint32_t now);
// Marks the blocks played by now done; the bytes played.
uint64_t PlayWaveUntil(WavePlaying* playing, uint32_t now);
// Queues a block after the others (a device that has played everything
// starts again from now); an empty block is done at once.
void QueueWaveBlock(WavePlaying* playing, WaveBlockHeader* header, uint32_t now);
// Stops playing: every queued block is done, the rest of the stream dropped.
void ResetWavePlaying(WavePlaying* playing, uint32_t now);
void SetWavePlayingStalled(WavePlaying* playing, bool stalled, uint32_t now);
