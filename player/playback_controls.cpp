/*
 * Carries out seeks, volume changes and frame saving for the file being played, and keeps the
 * record of where playing stands. StartControls binds a handle, NoteFrameShown copies its frame
 * number and palette after a decoded frame, ActOnControlKey reckons its targets from that copy,
 * and EndControls unbinds. A seek leaves two flags in Controls for later: TakeWholePresent
 * collects one, AfterSoundOn the other. Volume and muting outlive the file.
 */
#include "player/playback_controls.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "display/graphics_buffer.h"
#include "display/palette.h"
#include "display/player_window.h"
#include "player/command_line.h"
#include "player/decoder_calls.h"
#include "player/frame_png.h"
#include "player/play_loop.h"

namespace {

// Key codes of the controls: cursor keys as the window queues them, and
// characters.
constexpr uint32_t kKeyPageUp = 161;
constexpr uint32_t kKeyPageDown = 162;
constexpr uint32_t kKeyHome = 164;
constexpr uint32_t kKeyLeft = 165;
constexpr uint32_t kKeyUp = 166;
constexpr uint32_t kKeyRight = 167;
constexpr uint32_t kKeyDown = 168;
constexpr uint32_t kKeyComma = ',';
constexpr uint32_t kKeyLouder = '0';
constexpr uint32_t kKeySofter = '9';
constexpr uint32_t kKeyMute = 'm';
constexpr uint32_t kKeySave = 's';

constexpr int32_t kShortJumpSeconds = 5;
constexpr int32_t kLongJumpSeconds = 60;
// Frames per second assumed when a file plays as fast as possible.
constexpr uint32_t kFastFrameRate = 15;

// StartControls resets the first four fields for a new file; the volume, muting and change count
// carry over until ResetControls.
struct ControlState {
    Quorb* handle = nullptr;
    uint32_t shownFrame = 0;
    bool wholePresent = false;
    bool primeWhenSoundOn = false;
    int32_t volumeTenths = 10;
    bool muted = false;
    uint32_t changes = 0;
    uint8_t shownPalette[256 * 3] = {};
};

ControlState Controls;

void ApplyVolume(Quorb* handle) {
    // Full volume is what every device starts at; it is never set, so that a
    // player that is never turned down leaves the system's mixer alone.
    if (!handle || !PlayerDecoder.SetVolume) return;
    if (Controls.volumeTenths == 10 && !Controls.muted) return;
    PlayerDecoder.SetVolume(handle, VolumeLevel());
}

// Frames in seconds of playing, at least one.
uint32_t FramesIn(const Quorb* handle, int32_t seconds) {
    uint32_t s = uint32_t(seconds < 0 ? -seconds : seconds);
    if (handle->FrameTime == 0) return s * kFastFrameRate;
    // Adding half a frame time rounds to the nearest frame: 5 seconds at a FrameTime of 6667 is
    // 503333 / 6667, so 75 frames. The 64-bit product keeps long times from overflowing.
    uint64_t frames = (uint64_t(s) * 100000 + handle->FrameTime / 2) / handle->FrameTime;
    return frames == 0 ? 1 : frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(frames);
}

// Clamps to the file's first and last frame: from frame 1000 of 1040, 75 frames forward gives
// 1039, and from frame 30, 75 back gives 0. The 64-bit sum cannot wrap. A file without frames has
// no valid result, which SeekTo checks before it uses the target.
[[maybe_unused]] uint32_t Jump(const Quorb* handle, uint32_t from, int32_t seconds) {
    uint32_t frames = FramesIn(handle, seconds);
    if (seconds < 0) return frames >= from ? 0 : from - frames;
    uint64_t to = uint64_t(from) + frames;
    return to >= handle->Frames ? handle->Frames - 1 : uint32_t(to);
}

// Only the palette's effect on the decoded indices matters on the way: a
// display that remaps colours needs each palette's trees.
void TakePaletteOnTheWay(Quorb* handle) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!buffer || buffer->usableColors >= 256 || PlayerSettings.RemapOption == 2) return;
    if (PlayerSettings.RemapOption == 1)
        UseSystemPalette();
    else
        SetBufferPalette(buffer, handle->Palette, 0);
    // Comes after the palette is set, because it hands over the buffer's colour tables.
    if (PlayerDecoder.RemapColors)
        PlayerDecoder.RemapColors(handle, buffer->dibColors, buffer->paletteEntries, buffer->paletteLayout);
}

[[maybe_unused]] ControlAction SeekTo(Quorb* handle, uint32_t target) {
    if (!PlayerDecoder.Seek || handle->Frames == 0) return ControlAction::None;
    if (!PlayerDecoder.Seek(handle, target, TakePaletteOnTheWay)) return ControlAction::Reshow;
    // The frame reached is shown by the next frame step, in this pass.
    PlayLoop.FileDone = 0;
    // A pass already counted down is given back when a seek resumes the file: LoopCount fell from
    // 1 to 0 and returns to 1. Clearing the flag keeps a second seek from adding another.
    if (PlayLoop.PassCounted) {
        ++PlayerSettings.LoopCount;
        PlayLoop.PassCounted = 0;
    }
    Controls.wholePresent = true;
    Controls.changes++;
    // With the sound off, priming waits for AfterSoundOn.
    if (handle->SoundOff)
        Controls.primeWhenSoundOn = true;
    else if (PlayerDecoder.PrimeSound)
        PlayerDecoder.PrimeSound(handle);
    return ControlAction::Reshow;
}

bool NameTaken(const char* name) {
    struct stat info;
    return ::stat(name, &info) == 0;
}

// quorbply-0001.png in the current folder, the next free number.
[[maybe_unused]] void SaveShownFrame() {
    const Quorb* handle = Controls.handle;
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (!handle || !buffer || !buffer->pixels || PlayerSettings.SoundOnly) return;
    // The smaller of the two sizes keeps the reads inside the buffer.
    uint32_t width = handle->Width < buffer->width ? handle->Width : buffer->width;
    uint32_t height = handle->Height < buffer->height ? handle->Height : buffer->height;
    char name[32];
    // Takes the lowest free number, so a gap left by a deleted picture is filled first. One write
    // is tried; if it fails, no further number is.
    for (uint32_t n = 1; n <= 9999; ++n) {
        std::snprintf(name, sizeof name, "quorbply-%04u.png", unsigned(n));
        if (NameTaken(name)) continue;
        // A bottom-up buffer holds the top row last: with height 200 and pitch 320, reading starts
        // at offset 63680 and steps by -320.
        const uint8_t* top = buffer->bottomUp ? buffer->pixels + size_t(buffer->height - 1) * buffer->pitch
                                              : buffer->pixels;
        int32_t step = buffer->bottomUp ? -int32_t(buffer->pitch) : int32_t(buffer->pitch);
        if (WritePalettePng(name, top, step, width, height, Controls.shownPalette))
            std::printf("Saved frame %u as %s\n", unsigned(Controls.shownFrame + 1), name);
        else
            std::fprintf(stderr, "quorbply: could not write %s\n", name);
        std::fflush(stdout);
        return;
    }
    std::fprintf(stderr, "quorbply: no free name for the frame (quorbply-0001.png to quorbply-9999.png taken)\n");
}

}  // namespace

PlaybackPosition CurrentPlaybackPosition() {
    PlaybackPosition p;
    if (const Quorb* handle = Controls.handle) {
        p.Frame = Controls.shownFrame;
        p.Frames = handle->Frames;
        p.FrameTime = handle->FrameTime;
    }
    p.VolumePercent = uint32_t(Controls.volumeTenths * 10);
    p.Muted = Controls.muted;
    p.Paused = PlayLoop.Paused != 0;
    p.Changes = Controls.changes;
    return p;
}

// Muting leaves volumeTenths alone, so unmuting returns to the old level. 5 tenths give 5 * 65535
// / 10 = 32767.
uint32_t VolumeLevel() { return Controls.muted ? 0 : uint32_t(Controls.volumeTenths) * 0xFFFF / 10; }

// Holds the level within 0 to 10. The change is counted even at a limit. The device is not told
// here; the caller does that.
void ChangeVolume(int32_t tenths) {
    int32_t level = Controls.volumeTenths + tenths;
    Controls.volumeTenths = level < 0 ? 0 : level > 10 ? 10 : level;
    Controls.changes++;
}

void ToggleMute() {
    Controls.muted = !Controls.muted;
    Controls.changes++;
}

void NotePauseChanged() { Controls.changes++; }

ControlAction ActOnControlKey(uint32_t code, Quorb* handle) {
#ifdef _WIN32
    (void)code;
    (void)handle;
    return ControlAction::None;
#else
    // The frame number in Controls belongs to the bound file, so another handle must not be
    // steered by it.
    if (!handle || handle != Controls.handle) return ControlAction::None;
    uint32_t shown = Controls.shownFrame;
    switch (code) {
        case kKeyRight: return SeekTo(handle, Jump(handle, shown, kShortJumpSeconds));
        case kKeyLeft: return SeekTo(handle, Jump(handle, shown, -kShortJumpSeconds));
        case kKeyUp: return SeekTo(handle, Jump(handle, shown, kLongJumpSeconds));
        case kKeyDown: return SeekTo(handle, Jump(handle, shown, -kLongJumpSeconds));
        case kKeyHome: return SeekTo(handle, 0);
        case kKeyComma:
            if (!PlayLoop.Paused) return ControlAction::None;
            return SeekTo(handle, shown == 0 ? 0 : shown - 1);
        case kKeyPageUp: return ControlAction::PreviousFile;
        case kKeyPageDown: return ControlAction::NextFile;
        case kKeyLouder:
        case kKeySofter:
            ChangeVolume(code == kKeyLouder ? 1 : -1);
            // Set directly and not through ApplyVolume, which skips full volume: going from 9 back
            // to 10 would otherwise leave the device at 9.
            if (PlayerDecoder.SetVolume) PlayerDecoder.SetVolume(handle, VolumeLevel());
            return ControlAction::None;
        case kKeyMute:
            ToggleMute();
            if (PlayerDecoder.SetVolume) PlayerDecoder.SetVolume(handle, VolumeLevel());
            return ControlAction::None;
        case kKeySave:
            SaveShownFrame();
            return ControlAction::None;
        default: return ControlAction::None;
    }
#endif
}

void StartControls(Quorb* handle) {
    Controls.handle = handle;
    Controls.shownFrame = 0;
    Controls.wholePresent = false;
    Controls.primeWhenSoundOn = false;
#ifndef _WIN32
    // Only the Linux player seeks, so only it keeps pictures for seeking.
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    // Without a drawn picture SeekStart gets a null buffer and size 0.
    bool drawn = buffer && buffer->pixels && !PlayerSettings.SoundOnly;
    if (PlayerDecoder.SeekStart)
        PlayerDecoder.SeekStart(handle, drawn ? buffer->pixels : nullptr, drawn ? buffer->pitch * buffer->height : 0);
#endif
    ApplyVolume(handle);
}

void NoteFrameShown(Quorb* handle) {
    if (handle != Controls.handle) return;
    // A number at or past the end is recorded as 0, so that later jumps start from a frame inside
    // the file.
    Controls.shownFrame = handle->FrameNumber < handle->Frames ? handle->FrameNumber : 0;
    // SaveShownFrame needs the colours of the frame on show, whatever the handle's palette becomes
    // later.
    std::memcpy(Controls.shownPalette, handle->Palette, sizeof Controls.shownPalette);
#ifndef _WIN32
    if (PlayerDecoder.SeekNote) PlayerDecoder.SeekNote(handle);
#endif
}

bool TakeWholePresent() {
    bool whole = Controls.wholePresent;
    Controls.wholePresent = false;
    return whole;
}

void AfterSoundOn(Quorb* handle) {
    // While SoundOff is still set, the priming flag stays up for a later call.
    if (handle != Controls.handle || handle->SoundOff) return;
    // The volume first: the device scales what it is handed from then on.
    ApplyVolume(handle);
    if (Controls.primeWhenSoundOn && PlayerDecoder.PrimeSound) PlayerDecoder.PrimeSound(handle);
    Controls.primeWhenSoundOn = false;
}

// Must run before the handle is freed, since CurrentPlaybackPosition reads through it; afterwards
// that reports 0 frames.
void EndControls() { Controls.handle = nullptr; }

void ResetControls() { Controls = ControlState{}; }
