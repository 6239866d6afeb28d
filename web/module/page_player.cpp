#include "web/module/page_player.h"

#include <cstring>
#include <vector>

#include "quorb/quorb.h"
#include "sound/handle_controls.h"
#include "sound/track_setup.h"
#include "sound/wave_device.h"
#include "web/audio/web_audio_device.h"
#include "web/module/open_reason.h"

namespace {

// All seven tracks, the height scaling the file asks for: the Linux
// player's defaults.
constexpr uint32_t kOpenFlags = QUORB_OPEN_TRACK_MASK;
// Due frames caught up in one animation frame at most; the decoder skips
// late ones by itself, this only bounds the time one call takes.
constexpr int kStepsPerTick = 8;
// Frames per second assumed when a file plays as fast as possible.
constexpr uint32_t kFastFrameRate = 15;

struct Playing {
    std::string name;
    Quorb* handle = nullptr;
    std::vector<uint8_t> indices;
    // The palette of the frame decoded last: the advance past it already
    // applies the next record's palette to the handle.
    uint8_t palette[256 * 3] = {};
    RgbaPicture picture;
    std::string message;
    uint32_t shown = 0;  // the frame in the picture, from 0
    bool paused = false;
    bool primeWhenSoundOn = false;  // a seek while the sound was off
    bool stepRequested = false;
    bool fileDone = false;  // the last frame has been decoded
    bool ended = false;     // ... and its time is over
};

Playing play;
// The level holds across files, as in the Linux player.
uint32_t volumeTenths = 10;
bool muted = false;

uint32_t VolumeLevel() { return muted ? 0 : volumeTenths * 0xFFFFu / 10; }

// As in the Linux player, full volume is never set: the devices start there.
void ApplyVolume(bool always) {
    if (!play.handle || (!always && volumeTenths == 10 && !muted)) return;
    HandleSetVolume(play.handle, VolumeLevel());
}

bool OpenHandle() {
    InstallWaveDevice(&kWebAudioWaveDevice);
    QuorbSetReadSpeed(0);
    QuorbSetFrameRate(0);
    play.handle = OpenForPage(play.name, kOpenFlags, &play.message);
    if (!play.handle) return false;
    uint32_t width = play.handle->Width, height = play.handle->Height;
    play.indices.assign(size_t(width) * height, 0);
    play.picture.Resize(width, height);
    QuorbSetDestination(play.handle, 0, 0, int32_t(width), int32_t(height), play.indices.data(), 0);
    if (!play.handle->Destination) {
        play.message = play.name + " is too large to be shown.";
        QuorbClose(play.handle);
        play.handle = nullptr;
        return false;
    }
    play.fileDone = false;
    play.ended = false;
    play.primeWhenSoundOn = false;
    HandleSeekStart(play.handle, play.indices.data(), uint32_t(play.indices.size()));
    ApplyVolume(false);
    return true;
}

void CloseHandle() {
    if (play.handle) QuorbClose(play.handle);
    play.handle = nullptr;
}

uint32_t Fail() {
    play.message = DamagedAtFrame(play.name, play.handle->FrameNumber);
    CloseHandle();
    return kPageFailed;
}

// Decodes the next frame of the pass and advances past it; the picture is
// painted by the caller, once for all the frames of one call.
uint32_t DecodeStep() {
    if (play.handle->ReadError) return Fail();
    QuorbDecodeFrame(play.handle);
    HandleSeekNote(play.handle);
    std::memcpy(play.palette, play.handle->Palette, sizeof play.palette);
    play.shown = play.handle->FrameNumber;
    if (play.shown + 1 >= play.handle->Frames)
        play.fileDone = true;
    else
        QuorbAdvance(play.handle);
    return kPagePicture;
}

uint32_t Painted(uint32_t result) {
    if ((result & kPagePicture) && play.handle) play.picture.Paint(play.indices.data(), play.palette);
    return result;
}

uint32_t FramesFor(uint32_t seconds) {
    if (play.handle->FrameTime == 0) return seconds * kFastFrameRate;
    uint64_t frames = (uint64_t(seconds) * 100000 + play.handle->FrameTime / 2) / play.handle->FrameTime;
    return frames ? uint32_t(frames) : 1;
}

// Shows frame target of the pass through the decoder's own seek: the frames
// between are decoded without being painted or heard, and the sound goes on
// from the target's own time (at once, or when it is switched on again).
uint32_t SeekTo(int64_t target) {
    int64_t last = int64_t(play.handle->Frames) - 1;
    if (target > last) target = last;
    if (target < 0) target = 0;
    if (!HandleSeek(play.handle, uint32_t(target), nullptr)) return play.handle->ReadError ? Fail() : 0;
    play.fileDone = false;
    play.ended = false;
    if (play.handle->SoundOff)
        play.primeWhenSoundOn = true;
    else
        HandlePrimeSound(play.handle);
    return Painted(DecodeStep());
}

uint32_t TogglePause() {
    if (play.ended) {
        // Space at the end plays the file again.
        play.paused = false;
        return SeekTo(0);
    }
    // Resuming passes all ones, so that the sound restarts with a lead of silence.
    QuorbSoundOn(play.handle, play.paused ? -1 : 0);
    play.paused = !play.paused;
    if (!play.paused && !play.handle->SoundOff) {
        ApplyVolume(false);
        if (play.primeWhenSoundOn) HandlePrimeSound(play.handle);
        play.primeWhenSoundOn = false;
    }
    return 0;
}

}  // namespace

bool PlayerOpen(const std::string& name) {
    PlayerClose();
    play.name = name;
    play.message.clear();
    play.paused = false;
    if (!OpenHandle()) return false;
    return (Painted(DecodeStep()) & kPageFailed) == 0;
}

void PlayerClose() { CloseHandle(); }

uint32_t PlayerTick() {
    if (!play.handle) return 0;
    if (play.ended) {
        // What is queued of the sound plays out.
        QuorbServiceSound();
        return 0;
    }
    uint32_t result = 0;
    for (int i = 0; i < kStepsPerTick && play.handle; ++i) {
        if (QuorbMustWait(play.handle) != 0) break;
        if (play.paused && !play.stepRequested) break;
        play.stepRequested = false;
        if (play.fileDone) {
            play.ended = true;
            result |= kPageEnded;
            break;
        }
        result |= DecodeStep();
    }
    return Painted(result);
}

uint32_t PlayerAct(PageAction action) {
    if (action == PageAction::VolumeDown || action == PageAction::VolumeUp || action == PageAction::Mute) {
        if (action == PageAction::Mute)
            muted = !muted;
        else if (action == PageAction::VolumeDown && volumeTenths > 0)
            --volumeTenths;
        else if (action == PageAction::VolumeUp && volumeTenths < 10)
            ++volumeTenths;
        ApplyVolume(true);
        return 0;
    }
    if (!play.handle) return 0;
    switch (action) {
        case PageAction::Pause:
            return TogglePause();
        case PageAction::Step:
            if (play.paused) play.stepRequested = true;
            return PlayerTick();
        case PageAction::StepBack:
            if (!play.paused || play.shown == 0) return 0;
            return SeekTo(int64_t(play.shown) - 1);
        case PageAction::Skip:
            return kPageSkip;
        case PageAction::Stop:
            CloseHandle();
            play.message = "Stopped.";
            return kPageStopped;
        case PageAction::Forward5:
            return SeekTo(int64_t(play.shown) + FramesFor(5));
        case PageAction::Back5:
            return SeekTo(int64_t(play.shown) - FramesFor(5));
        case PageAction::Forward60:
            return SeekTo(int64_t(play.shown) + FramesFor(60));
        case PageAction::Back60:
            return SeekTo(int64_t(play.shown) - FramesFor(60));
        case PageAction::Home:
            return SeekTo(0);
        default:
            return 0;
    }
}

bool PlayerShow(uint32_t n) {
    if (!play.handle) return false;
    if (n >= play.handle->Frames) {
        play.message = play.name + " has no frame " + std::to_string(n) + ": its " +
                       std::to_string(play.handle->Frames) + " frames are counted from 0.";
        return false;
    }
    return (SeekTo(n) & kPageFailed) == 0;
}

const RgbaPicture& PlayerPicture() { return play.picture; }
const std::string& PlayerMessage() { return play.message; }
bool PlayerPaused() { return play.paused; }
uint32_t PlayerFrame() { return play.shown; }
uint32_t PlayerFrames() { return play.handle ? play.handle->Frames : 0; }
uint32_t PlayerVolume() { return muted ? 0 : volumeTenths * 10; }
