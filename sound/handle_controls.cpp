/*
 * Answers the player's requests about an open handle. One FrameSeeker serves the handle last given
 * to HandleSeekStart, and seek calls for another handle do nothing or return 0. Volume and sound
 * queries go through the installed driver's table and give up when the entry they need is null.
 * Waiting times come from the master track's byte position or, without a master track, from
 * NextDue.
 */
#include "sound/handle_controls.h"

#include "platform/platform.h"
#include "sound/frame_seek.h"
#include "sound/master_track.h"
#include "sound/sound_driver.h"
#include "sound/sound_track.h"
#include "sound/track_setup.h"
#include "sound/wave_device.h"
#include "sound/wave_out_driver.h"

namespace {

FrameSeeker Seeker;
const Quorb* SeekerHandle = nullptr;

}  // namespace

void HandleSeekStart(Quorb* handle, uint8_t* pixels, uint32_t bytes) {
    Seeker.Start(handle, pixels, bytes);
    SeekerHandle = handle;
}

void HandleSeekNote(Quorb* handle) {
    if (handle == SeekerHandle) Seeker.NoteDecodedFrame(handle);
}

int32_t HandleSeek(Quorb* handle, uint32_t frame, void (*paletteHook)(Quorb*)) {
    // SeekerHandle is null until the first HandleSeekStart, so a null handle would otherwise match
    // it.
    if (!handle || handle != SeekerHandle) return 0;
    return Seeker.Seek(handle, frame, paletteHook) ? 1 : 0;
}

void HandlePrimeSound(Quorb* handle) {
    if (handle && handle == SeekerHandle) Seeker.PrimeSound(handle);
}

void HandleSetVolume(Quorb* handle, uint32_t volume) {
    if (!handle || !InstalledSoundDriver.SetVolume) return;
    for (SoundTrack* track : handle->Tracks)
        if (track) InstalledSoundDriver.SetVolume(track, volume, 0x8000);
}

uint32_t HandleTimeUntilDue(Quorb* handle) {
    if (!handle || handle->ReadError) return 0;
    if (SoundTrack* master = MasterTrackOf(handle)) {
        if (!handle->SyncPending || handle->SoundOff || !InstalledSoundDriver.Position || !master->BytesPerSecond)
            return 0;
        // The frame is released with at most 8 bytes of its sound unplayed.
        uint64_t wanted = uint64_t(ExpectedPosition(master));
        uint64_t played = uint64_t(InstalledSoundDriver.Position(master)) + 8;
        if (wanted <= played) return 0;
        // Adding half the divisor rounds to the nearest millisecond: 100 bytes at 22050 per second
        // are 4.5 ms and give 5.
        return uint32_t(((wanted - played) * 1000 + master->BytesPerSecond / 2) / master->BytesPerSecond);
    }
    if (handle->FrameReleased || handle->NextDue == 0xFFFFFFFFu) return 0;
    // NextDue counts hundredths of a millisecond; the signed difference turns negative once the
    // frame is overdue.
    int32_t ahead = int32_t(handle->NextDue - ClockMilliseconds() * 100);
    return ahead > 0 ? uint32_t(ahead + 99) / 100 : 0;
}

namespace {

// A wave device still holding a block has not played all it was given,
// whatever the clock says.
bool WaveBlocksQueued(const SoundTrack* track) {
    // Driver.Wave is read only when the installed driver is the wave one, recognised by its
    // Position function.
    if (InstalledSoundDriver.Position != WaveOutDriver().Position || !track->WaveHandle) return false;
    const WaveTrackData& wave = track->Driver.Wave;
    return (wave.Header0 && !WaveBlockIsDone(wave.Header0)) || (wave.Header1 && !WaveBlockIsDone(wave.Header1));
}

}  // namespace

uint32_t HandleSoundLeft(Quorb* handle) {
    if (!handle || handle->SoundOff || !InstalledSoundDriver.Position) return 0;
    uint32_t longest = 0;
    for (SoundTrack* track : handle->Tracks) {
        if (!track || track->BytesPerSecond == 0) continue;
        uint32_t played = InstalledSoundDriver.Position(track);
        if (played >= track->WrittenTotal) {
            // One millisecond keeps the answer above 0 until the device returns its blocks.
            if (WaveBlocksQueued(track) && longest == 0) longest = 1;
            continue;
        }
        // Rounded up, so even a single unplayed byte counts as 1 ms.
        uint64_t ms = (uint64_t(track->WrittenTotal - played) * 1000 + track->BytesPerSecond - 1) / track->BytesPerSecond;
        if (ms > longest) longest = uint32_t(ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : ms);
    }
    return longest;
}
