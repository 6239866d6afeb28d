#include "player/play_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/dropped_files.h"
#include "display/graphics_buffer_ops.h"
#include "display/key_codes.h"
#include "display/on_screen_display.h"
#include "display/palette.h"
#include "display/player_window.h"
#include "display/present.h"
#include "platform/platform.h"
#include "player/command_line.h"
#include "player/decoder_calls.h"
#include "player/exit_status.h"
#include "player/file_checks.h"
#include "player/frame_present.h"
#include "player/messages.h"
#include "player/on_screen_feed.h"
#include "player/playback_controls.h"
#include "player/program_file.h"
#include "player/self_play.h"
#include "player/summary_report.h"
#include "quorb/quorbblit.h"

PlayLoopState PlayLoop;

const char kInformationCaption[] = "QuorbPlay - V3.1r";

namespace {

// The box shown at the end when no report was asked for.
const char kInformationText[] =
    "  QuorbPlay plays Quorbel video files: palettised animation in\r\n"
    "compressed 4 x 4 pixel blocks, with up to seven sound tracks, paced\r\n"
    "by the sound or by the file's frame rate.\r\n"
    "\r\n"
    "It is the player of QuorbPly, a small video compression package\r\n"
    "that also holds the Quorbel decoder library, the blit library and\r\n"
    "the tools that make Quorbel files and self-playing copies.\r\n"
    "\r\n"
    "Keys: space pauses and resumes, Enter steps while paused,\r\n"
    "period skips to the next file, Escape quits.\r\n"
    "\r\n"
    "The QuorbPly project\r\n"
    "Questions and reports: the QuorbPly project's issue tracker.";

constexpr uint32_t kDisablePause = 1;
constexpr uint32_t kDisableSkip = 2;
constexpr uint32_t kDisableQuit = 4;
constexpr uint32_t kSoundOnlyWidth = 160;
constexpr uint32_t kSoundOnlyHeight = 1;
constexpr char kFrameCaption[] = "QuorbPlay - Frame: ";
constexpr uint32_t kKeyShowOnScreen = 'o';

// Reshow: a control moved the file to another frame, which the next step
// shows; Previous: back to the file before.
enum class StepEnd { Next, Quit, Skip, Reshow, Previous };

// One file's working state.
struct OpenFile {
    char name[kFileNameSize];
    char list[kFileListSize];
    char* commandText;
    Quorb* handle = nullptr;
    FileHandle programFile = kInvalidFile;
    uint32_t taken = 0;  // names taken from the list since it was last filled
    bool dropped = false;  // dropped on the window rather than taken from the list
};

// ":n": the Quorbel file that starts at byte n of the program's own file.
Quorb* OpenInsideProgramFile(OpenFile& file, uint32_t flags, uint32_t extraBuffer) {
    const char* digits = file.name + 1;
    uint64_t offset = 0;
    if (*digits < '0' || *digits > '9') return nullptr;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        offset = offset * 10 + uint32_t(*digits - '0');
        if (offset > 0x7FFFFFFF) return nullptr;  // beyond what the file layer can seek to
    }
    if (*digits != 0) return nullptr;
    char path[kProgramPathSize];
    if (!ProgramFilePath(path, sizeof path)) return nullptr;
    file.programFile = FileOpenForReading(path);
    if (file.programFile == kInvalidFile) return nullptr;
    if (FileSeek(file.programFile, int32_t(offset), SeekFrom::Begin) != uint32_t(offset)) return nullptr;
    return PlayerDecoder.Open(reinterpret_cast<const void*>(file.programFile), flags | QUORB_OPEN_FILE_HANDLE,
                              extraBuffer);
}

Quorb* OpenNamedFile(OpenFile& file) {
    uint32_t flags = PlayerSettings.PlayerOpenFlags;
    uint32_t extraBuffer = uint32_t(PlayerSettings.ExtraBuffer);
    if (file.name[0] == ':') return OpenInsideProgramFile(file, flags, extraBuffer);
    if (!AddDefaultExtension(file.name)) return nullptr;
    return PlayerDecoder.Open(file.name, flags, extraBuffer);
}

void CloseProgramFile(OpenFile& file) {
    if (file.programFile != kInvalidFile) FileClose(file.programFile);
    file.programFile = kInvalidFile;
}

void TakePalette(Quorb* handle) {
    GraphicsBuffer* buffer = PlayerWindow.buffer;
    if (PlayerSettings.RemapOption == 1)
        UseSystemPalette();
    else
        SetBufferPalette(buffer, handle->Palette, 0);
    // Frames must come out in the buffer's colours whenever those are not
    // the file's own: where static colours are reserved, and always with
    // /R1, whose system palette a 256-colour buffer takes just as well.
    const bool foreignPalette = buffer && (buffer->usableColors < 256 || PlayerSettings.RemapOption == 1);
    if (foreignPalette && PlayerSettings.RemapOption != 2)
        PlayerDecoder.RemapColors(handle, buffer->dibColors, buffer->paletteEntries, buffer->paletteLayout);
}

void ShowFrameInCaption(const Quorb* handle) {
    char caption[sizeof kFrameCaption + 12];
    std::snprintf(caption, sizeof caption, "%s%u", kFrameCaption, unsigned(handle->FrameNumber + 1));
    SetPlayerWindowTitle(caption);
}

bool Disabled(uint32_t control) { return (uint32_t(PlayerSettings.DisabledControls) & control) != 0; }

// Acts on one key code; tells whether the frame step must end.
StepEnd ActOnKey(uint32_t code, Quorb* handle) {
    switch (code) {
        case kKeyEnter:
            if (PlayLoop.Paused) PlayLoop.StepRequested = 1;
            return StepEnd::Next;
        case kKeyEscape:
        case kKeyCloseRequest:
            return Disabled(kDisableQuit) ? StepEnd::Next : StepEnd::Quit;
        case kKeySpace:
            if (Disabled(kDisablePause)) return StepEnd::Next;
            // Resuming passes all ones, so that the sound restarts with a lead of silence.
            PlayerDecoder.SoundOn(handle, int32_t(int8_t(PlayLoop.Paused)));
            PlayLoop.Paused = uint8_t(~PlayLoop.Paused);
            if (!PlayLoop.Paused) AfterSoundOn(handle);
            NotePauseChanged();
            return StepEnd::Next;
        case kKeyPeriod:
            return Disabled(kDisableSkip) ? StepEnd::Next : StepEnd::Skip;
        case kKeyShowOnScreen:
            ShowOnScreenDisplay();
            return StepEnd::Next;
        default:
            switch (ActOnControlKey(code, handle)) {
                case ControlAction::Reshow: return StepEnd::Reshow;
                case ControlAction::PreviousFile: return Disabled(kDisableSkip) ? StepEnd::Next : StepEnd::Previous;
                case ControlAction::NextFile: return Disabled(kDisableSkip) ? StepEnd::Next : StepEnd::Skip;
                case ControlAction::None: break;
            }
            return StepEnd::Next;
    }
}

// The sound follows the focus unless the player keeps playing unfocused.
void ApplyFocusRule(Quorb* handle) {
    bool focused = PlayerSettings.KeepPlayingUnfocused || HasFocus(PlayerWindow.buffer);
    if (!focused) {
        if (PlayLoop.SoundActive == 1) {
            PlayLoop.SoundActive = 0;
            PlayerDecoder.SoundOn(handle, 0);
        }
    } else if (PlayLoop.SoundActive == 0) {
        if (PlayerDecoder.SoundOn(handle, 1)) {
            PlayLoop.SoundActive = 1;
            AfterSoundOn(handle);
        }
    }
}

#ifdef _WIN32
// The Windows player's waits poll, as specified.
void SleepUntilDueOrInput(Quorb*, bool) { IdleBriefly(); }
#else
// Sleeps between frames instead of polling: until the frame is due or a key
// arrives, waking often enough to keep the sound devices fed; each wake
// reads ahead while the read-ahead ring has room.
constexpr uint32_t kLongestSleep = 100;
constexpr int kReadsPerWake = 8;

void SleepUntilDueOrInput(Quorb* handle, bool due) {
    uint32_t sleep = kLongestSleep;
    if (!due) {
        for (int i = 1; i < kReadsPerWake && PlayerDecoder.MustWait(handle); ++i) {
        }
        if (PlayerDecoder.TimeUntilDue) sleep = PlayerDecoder.TimeUntilDue(handle);
        if (sleep == 0) sleep = 1;
        if (sleep > kLongestSleep) sleep = kLongestSleep;
    }
    WaitForInput(sleep);
}
#endif

StepEnd WaitForNextFrame(Quorb* handle) {
    WatchForDamage(handle);
    PlayLoop.StepRequested = 0;
    for (;;) {
        if (KeyWaiting()) {
            StepEnd end = ActOnKey(ReadKey(), handle);
            FeedOnScreen();
            if (end != StepEnd::Next) return end;
        }
        ApplyFocusRule(handle);
        bool due = PlayerDecoder.MustWait(handle) == 0;
        if (due && PlayLoop.SoundActive == 1 && (PlayLoop.Paused == 0 || PlayLoop.StepRequested == 1))
            return StepEnd::Next;
        SleepUntilDueOrInput(handle, due);
    }
}

// The last frame of a pass is frame Frames - 1. The ring frame (number
// Frames) stands in for frame 0 on later passes, so it ends a pass only in a
// one-frame file, whose later passes hold nothing else. A file with read
// errors counts its frames on without wrapping, so any number past the
// frames ends the pass too.
bool IsLastFrameOfPass(const Quorb* handle) {
    uint32_t frames = handle->Frames, number = handle->FrameNumber;
    if (frames == 0 || number == frames - 1) return true;
    bool ringFrame = (handle->Flags & QUORB_FLAG_RING_FRAME) && number == frames && !handle->ReadError;
    if (ringFrame) return frames == 1;
    return number >= frames;
}

StepEnd FrameStep(Quorb* handle) {
    bool soundOnly = PlayerSettings.SoundOnly != 0;
    if (handle->NewPalette && !soundOnly) TakePalette(handle);
    if (PlayerSettings.ShowDifferences) FillAndPresent(0);
    PlayerDecoder.DecodeFrame(handle);
    NoteFrameShown(handle);
    FeedOnScreen();
    if (soundOnly) {
        PresentSoundProgress(handle);
    } else if (TakeWholePresent()) {
        GraphicsBuffer* buffer = PlayerWindow.buffer;
        if (buffer) PresentGraphicsBuffer(buffer, nullptr, 0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height));
    } else {
        PresentChangedRects(handle);
    }
    if (PlayerSettings.FrameInCaption) ShowFrameInCaption(handle);

    // A dropped file waits for the end of this pass, even of a looping file.
    if (DroppedFileWaiting()) PlayLoop.MoreFiles = 1;
    bool lastFrame = IsLastFrameOfPass(handle);
    PlayLoop.PassCounted = 0;
    if (lastFrame) {
        if (PlayLoop.MoreFiles) {
            PlayLoop.FileDone = 1;
        } else {
            // A seek back during this step's wait gives the pass back.
            PlayLoop.PassCounted = 1;
            if (--PlayerSettings.LoopCount != 0)
                PlayerDecoder.Advance(handle);
            else
                PlayLoop.FileDone = 1;
        }
    } else {
        PlayerDecoder.Advance(handle);
    }
    return WaitForNextFrame(handle);
}

// Closing a file resets its sound devices, which would cut what is queued:
// at a file's end that sound plays out first, as long as it lasts plus a
// margin for a device that stops counting. Escape and the close request
// end it at once, period skips it.
constexpr uint32_t kPlayOutMargin = 1000;
constexpr uint32_t kPlayOutWake = 20;

StepEnd PlayOutSound(Quorb* handle) {
    if (!PlayerDecoder.SoundLeft || handle->ReadError) return StepEnd::Next;
    uint32_t left = PlayerDecoder.SoundLeft(handle);
    uint32_t start = ClockMilliseconds(), limit = left + kPlayOutMargin;
    while (left != 0 && ClockMilliseconds() - start <= limit) {
        if (KeyWaiting()) {
            uint32_t code = ReadKey();
            if ((code == kKeyEscape || code == kKeyCloseRequest) && !Disabled(kDisableQuit)) return StepEnd::Quit;
            if (code == kKeyPeriod && !Disabled(kDisableSkip)) break;
        }
        PlayerDecoder.MustWait(handle);  // services the sound
#ifdef _WIN32
        IdleBriefly();
#else
        WaitForInput(left < kPlayOutWake ? left : kPlayOutWake);
#endif
        left = PlayerDecoder.SoundLeft(handle);
    }
    return StepEnd::Next;
}

void TakeFileName(OpenFile& file) {
    NextFileName(file.name, file.list);
    file.taken++;
}

// The file before the current one in this pass, or the first again; before
// a dropped file, the one it was dropped on.
void TakePreviousFileName(OpenFile& file) {
    uint32_t wanted = file.dropped ? (file.taken > 0 ? file.taken : 1) : (file.taken > 1 ? file.taken - 1 : 1);
    file.dropped = false;
    std::strcpy(file.list, file.commandText);
    file.taken = 0;
    while (file.taken < wanted) TakeFileName(file);
}

// The file after this one: a dropped file first, in the order dropped, then
// the list, which starts again when a loop asks for it.
void TakeNextFileName(OpenFile& file) {
    if (PlayLoop.MoreFiles && file.list[0] == 0 && !DroppedFileWaiting()) {
        if (--PlayerSettings.LoopCount != 0) {
            std::strcpy(file.list, file.commandText);
            file.taken = 0;
        }
    }
    file.dropped = false;
    std::string dropped;
    while (TakeDroppedFile(&dropped)) {
        // Room for the default extension too, as named files have.
        if (CopyBoundedText(file.name, kFileNameSize - 4, dropped.c_str())) {
            file.dropped = true;
            return;
        }
        ShowMessage(nullptr, "  Error opening file: ", dropped.c_str(), ".", true);
    }
    TakeFileName(file);
}

// After a file that could not be played: a dropped one is passed over,
// any other ends the list.
void PassOver(OpenFile& file) {
    if (file.dropped)
        TakeNextFileName(file);
    else
        file.name[0] = 0;
}

// Nothing more is played: neither the list nor what was dropped.
void EndTheList(OpenFile& file) {
    file.list[0] = 0;
    file.commandText[0] = 0;
    ForgetDroppedFiles();
}

void PlayOneFile(OpenFile& file) {
    PlayerDecoder.SetReadSpeed(PlayerSettings.SimulatedReadSpeed);
    PlayerDecoder.SetFrameRate(PlayerSettings.FrameRateOption);
    file.handle = OpenNamedFile(file);
    if (!file.handle) {
        CloseProgramFile(file);
        ShowMessage(nullptr, "  Error opening file: ", file.name, ".", true);
        NoteExitStatus(kExitFileFailed);
        // A file dropped on the window that cannot be played is passed over.
        PassOver(file);
        return;
    }
    Quorb* handle = file.handle;
    if (!FrameTimeUsable(handle, file.name)) {
        PlayerDecoder.Close(handle);
        file.handle = nullptr;
        CloseProgramFile(file);
        NoteExitStatus(kExitFileFailed);
        PassOver(file);
        return;
    }
    WatchForDamage(handle);
    FeedOnScreenFile(file.name, handle);
    bool back = false, playOut = false;
    StepEnd end = StepEnd::Next;
    if (PlayerSettings.DisplayResolution) SetDisplayResolution(PlayerSettings.DisplayResolution);

    bool soundOnly = PlayerSettings.SoundOnly != 0;
    PlayerWindow.displayWidthOption = uint32_t(PlayerSettings.StretchWidth);
    PlayerWindow.displayHeightOption = uint32_t(PlayerSettings.StretchHeight);
    PlayerWindow.title = MessageBoxes.DefaultCaption;
    if (!OpenPlayerWindow(soundOnly ? kSoundOnlyWidth : handle->Width, soundOnly ? kSoundOnlyHeight : handle->Height,
                          PlayerSettings.WindowX, PlayerSettings.WindowY, PlayerSettings.DisplayFlags)) {
        ShowMessage(nullptr, "  Error opening graphics buffer.", nullptr, nullptr, true);
        NoteExitStatus(kExitFileFailed);
        EndTheList(file);
    } else {
        if (PlayerSettings.UseDirectSound) PlayerDecoder.DirectSoundWindow(PlayerWindow.window);
        if (!soundOnly) DecodeIntoGraphicsBuffer(handle, 0, 0);
        StartControls(handle);
        PlayLoop.FileDone = 0;
        while (!PlayLoop.FileDone) {
            end = FrameStep(handle);
            if (end == StepEnd::Quit) {
                EndTheList(file);
                break;
            }
            if (end == StepEnd::Skip) break;
            if (end == StepEnd::Previous) {
                back = true;
                break;
            }
        }
        playOut = end == StepEnd::Next || end == StepEnd::Reshow;
    }
    EndControls();
    ReportDamage(handle, file.name);

    PlayerDecoder.GetSummary(handle, &LastPlayback.LastSummary);
    LastPlayback.LastPeakRate = handle->PeakRate;
    LastPlayback.LastPeakFrame = handle->PeakFrame;
    // After the summary, so that its times are those of the frames.
    if (playOut && PlayOutSound(handle) == StepEnd::Quit) EndTheList(file);
    PlayerDecoder.Close(handle);
    file.handle = nullptr;
    if (file.name[0] == ':') CloseProgramFile(file);
    if (back) {
        TakePreviousFileName(file);
        return;
    }
    TakeNextFileName(file);
}

}  // namespace

void ResetPlayLoop() { PlayLoop = PlayLoopState{}; }

void PlayFiles(char* commandText) {
    MessageBoxes.DefaultCaption = "QuorbPlay";
    static char combined[kSelfPlayTextSize];
    int32_t slot = ApplySelfPlaySlot(commandText, combined);
    if (slot < 0) return;
    if (slot > 0) commandText = combined;

    if (!ParseSwitches(commandText)) return;
    if (commandText[0] == 0) {
        ShowUsage();
        return;
    }
    if (PlayerSettings.NoMmx) PlayerDecoder.UseMMX(0);

    OpenFile file;
    file.commandText = commandText;
    // The list must hold the whole file list, as every pass starts it again.
    if (!CopyBoundedText(file.list, sizeof file.list, commandText)) {
        ShowUsage();
        return;
    }
    TakeFileName(file);
    LastPlayback.LastSummary.FramesDecoded = 0;
    PlayLoop.MoreFiles = file.list[0] != 0;
    PlayLoop.SoundActive = 1;
    while (file.name[0] != 0) PlayOneFile(file);

    KeepWindowFigures(ClosePlayerWindow());
    if (PlayerSettings.DisplayResolution) SetDisplayResolution(0);
    if (PlayerSettings.ShowSummary) {
        ShowSummaryReport();
        return;
    }
    if (PlayerSettings.ShowInformation) ShowMessage(kInformationCaption, kInformationText, nullptr, nullptr, false);
}
