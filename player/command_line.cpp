/*
 * Turns the command text into settings and file names, editing the text in place. ParseSwitches
 * cuts out one switch after another and stores the values in PlayerSettings, so a "/" still there
 * at the end means something it could not take. What remains is the file list, which NextFileName
 * shortens by one name per call and whose names AddDefaultExtension can complete. PlayerSettings
 * is not reset between parses, so most options keep their earlier value when their switch is
 * absent.
 */
#include "player/command_line.h"

#include <cstring>

#include "player/exit_status.h"
#include "player/messages.h"
#include "player/posix_arguments.h"
#include "quorb/quorb.h"

PlayerSettingsRecord PlayerSettings;

// Assigning a fresh record brings back the member initialisers of the header, so a new field needs
// no line here.
void ResetPlayerSettings() { PlayerSettings = PlayerSettingsRecord{}; }

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Letters match without regard to ASCII case; "@" and "#" only themselves.
bool SameLetter(unsigned char c, char letter) {
    // Only "a" to "z" are moved down by 32. Clearing that bit in every byte would make "`" (96)
    // match "@" (64), which is a switch of its own.
    auto fold = [](unsigned char x) -> unsigned char {
        return (x >= 'a' && x <= 'z') ? static_cast<unsigned char>(x - 32) : x;
    };
    return fold(c) == fold(static_cast<unsigned char>(letter));
}

// The ranges overlap, hence memmove; the extra byte carries the terminator along.
void RemoveBytes(char* at, size_t count) { std::memmove(at, at + count, std::strlen(at + count) + 1); }

}  // namespace

// Removes the first match only. A second "/B" stays in the text and makes ParseSwitches show the
// usage text.
bool TakeFlagSwitch(char* text, char letter) {
    for (char* p = std::strchr(text, '/'); p; p = std::strchr(p + 1, '/')) {
        // A "/" at the very end has no letter; skipping it here also keeps the read of p[2] inside
        // the text.
        if (!SameLetter(static_cast<unsigned char>(p[1]), letter) || p[1] == 0) continue;
        // End of text, a blank or "!" to "/" ends a flag switch.
        if (static_cast<unsigned char>(p[2]) > 47) continue;
        RemoveBytes(p, 2);
        return true;
    }
    return false;
}

namespace {

// The flag form of a switch that also takes a number: a "-" after the
// letter starts a number, so "/L-" without digits is a malformed number
// left for the usage text, not a bare /L followed by a name "-".
bool TakeFlagFormOfNumberSwitch(char* text, char letter) {
    // Meant to run after the number search for the same letter. Digits lie above 47, so a switch
    // with a number directly after its letter is not mistaken for the bare form.
    for (char* p = std::strchr(text, '/'); p; p = std::strchr(p + 1, '/')) {
        if (p[1] == 0 || !SameLetter(static_cast<unsigned char>(p[1]), letter)) continue;
        if (static_cast<unsigned char>(p[2]) > 47 || p[2] == '-') continue;
        RemoveBytes(p, 2);
        return true;
    }
    return false;
}

}  // namespace

// The value is written only when a number is found, so the caller can preload it with a default.
bool FindNumberSwitch(char* text, char letter, int32_t* value) {
    for (char* p = std::strchr(text, '/'); p; p = std::strchr(p + 1, '/')) {
        if (p[1] == 0 || !SameLetter(static_cast<unsigned char>(p[1]), letter)) continue;
        char* digits = p + 2;
        bool negative = false;
        if (*digits == '-') {
            negative = true;
            ++digits;
        }
        // Without digits the switch stays in the text, where the flag form or the final "/" check
        // meets it.
        if (!IsDigit(static_cast<unsigned char>(*digits))) continue;
        // Digits beyond 32 bits wrap, as the number is kept in one word.
        uint32_t number = 0;
        // For "/F-15 a" the loop collects 15, which is then negated to -15, and the five bytes
        // from "/" to end are removed, leaving " a".
        char* end = digits;
        while (IsDigit(static_cast<unsigned char>(*end))) number = number * 10u + uint32_t(*end++ - '0');
        // Negating while unsigned is defined for every value, including 2147483648, where a signed
        // negation would overflow.
        if (negative) number = 0u - number;
        *value = static_cast<int32_t>(number);
        // Nothing checks what follows the last digit, so "/X10/Y20" works without a blank between
        // the switches.
        RemoveBytes(p, size_t(end - p));
        return true;
    }
    return false;
}

// The result alone cannot tell an absent switch from one that gives the fallback; callers that
// care use FindNumberSwitch.
int32_t TakeNumberSwitch(char* text, char letter, int32_t fallback) {
    int32_t value = fallback;
    FindNumberSwitch(text, letter, &value);
    return value;
}

void NextFileName(char* name, char* list) {
    TrimText(list);  // leading blanks go; trailing ones would go in step 4 anyway
    // A name taken here is complete, so the quote and comma handling below is skipped.
    if (TakeArgumentName(name, kFileNameSize, list)) return;
    const char* rest = list;
    size_t nameStart = 0, nameLength = 0;
    if (*list == 0) {
        name[0] = 0;
        return;
    }
    const char* closing = list[0] == '"' ? std::strchr(list + 1, '"') : nullptr;
    if (list[0] == '"' && closing) {
        // For the list "a b" c, quotes included, the closing quote is at index 4: the name starts
        // at 1, is 3 bytes long, and the rest is " c".
        nameStart = 1;
        nameLength = size_t(closing - list) - 1;
        rest = closing + 1;
    } else if (list[0] == '"') {
        nameLength = std::strlen(list);  // unclosed quote: the whole list, quote included
        rest = list + nameLength;
    } else {
        while (list[nameLength] != 0 && !IsBlank(static_cast<unsigned char>(list[nameLength]))) ++nameLength;
        rest = list + nameLength;
        while (IsBlank(static_cast<unsigned char>(*rest))) ++rest;
        // At most one comma is dropped: "a , b" leaves " b", which the TrimText below reduces to
        // "b".
        if (*rest == ',') ++rest;
    }
    // The list never holds more than the name buffer; cut defensively anyway.
    if (nameLength > kFileNameSize - 1) nameLength = kFileNameSize - 1;
    // The name must be copied out before the memmove below, which overwrites the front of the list
    // with the rest.
    std::memcpy(name, list + nameStart, nameLength);
    name[nameLength] = 0;
    std::memmove(list, rest, std::strlen(rest) + 1);
    TrimText(name);
    TrimText(list);
    ExpandArgumentName(name, kFileNameSize);
}

// Searching from the end finds the last dot, and a "\" or ":" met first stops the search:
// "c:\a.b\film" has no extension. A trailing dot counts as one, so "film." gets no default added.
const char* FindExtension(const char* name) {
    for (size_t i = std::strlen(name); i > 0; --i) {
        char c = name[i - 1];
        if (c == '.') return name + i - 1;
        if (c == '\\' || c == ':') return nullptr;
    }
    return nullptr;
}

bool AddDefaultExtension(char* name) {
    if (name[0] == ':' || FindExtension(name) || IsArgumentName(name)) return true;
    size_t length = std::strlen(name);
    // The sizeof includes the terminator, so the sum is the full space needed and may equal
    // kFileNameSize exactly.
    if (length + sizeof kDefaultExtension > kFileNameSize) return false;
    std::memcpy(name + length, kDefaultExtension, sizeof kDefaultExtension);
    return true;
}

// The order of the steps matters where a letter has two forms: the number is tried before the bare
// flag. Settings stored before a leftover "/" is discovered stay stored even though the result is
// false.
bool ParseSwitches(char* text) {
    PlayerSettingsRecord& s = PlayerSettings;
    TrimText(text);

    // Passing the present value as the fallback keeps it when the switch is absent.
    s.WindowX = TakeNumberSwitch(text, 'X', s.WindowX);
    s.WindowY = TakeNumberSwitch(text, 'Y', s.WindowY);
    if (TakeFlagSwitch(text, 'B')) s.DisplayFlags |= kDisplayDoubleBuffer;
    if (TakeFlagSwitch(text, 'C')) s.DisplayFlags |= kDisplayKeepBuffer;
    if (TakeFlagSwitch(text, 'O')) s.SoundOnly = 1;

    // The casts to signed and back keep all 32 bits. /M0 also clears the open flag, which ends a
    // simulation set by an earlier parse.
    s.SimulatedReadSpeed =
        static_cast<uint32_t>(TakeNumberSwitch(text, 'M', static_cast<int32_t>(s.SimulatedReadSpeed)));
    if (s.SimulatedReadSpeed != 0)
        s.PlayerOpenFlags |= QUORB_OPEN_READ_SPEED;
    else
        s.PlayerOpenFlags &= ~QUORB_OPEN_READ_SPEED;

    s.ExtraBuffer = TakeNumberSwitch(text, 'E', s.ExtraBuffer);

    // /L0 is taken and changes nothing; a bare /L loops for ever.
    int32_t loops = TakeNumberSwitch(text, 'L', 0);
    // A non-zero number settles the count, and a bare /L is looked for only without one. With
    // neither, LoopCount keeps its earlier value.
    if (loops != 0)
        s.LoopCount = loops;
    else if (TakeFlagFormOfNumberSwitch(text, 'L'))
        s.LoopCount = -1;

    if (TakeFlagSwitch(text, 'P')) s.PlayerOpenFlags |= QUORB_OPEN_PRELOAD;
    if (TakeFlagSwitch(text, 'N')) s.PlayerOpenFlags |= QUORB_OPEN_NEVER_SKIP;
    // Assigned either way, so unlike the flags around it this one does not carry over from an
    // earlier parse.
    s.NoMmx = TakeFlagSwitch(text, '@') ? 1 : 0;
    if (TakeFlagSwitch(text, 'G')) s.PlayerOpenFlags |= QUORB_OPEN_FILL_RING;

    uint32_t currentTracks = (s.PlayerOpenFlags & QUORB_OPEN_TRACK_MASK) >> QUORB_OPEN_TRACK_SHIFT;
    uint32_t tracks = static_cast<uint32_t>(TakeNumberSwitch(text, 'T', static_cast<int32_t>(currentTracks)));
    // Seven bits are kept, so a large number cannot spill into the neighbouring flags: /T3 sets
    // the two lowest track bits, and /T128 leaves none.
    s.PlayerOpenFlags = (s.PlayerOpenFlags & ~QUORB_OPEN_TRACK_MASK) |
                        ((tracks & 0x7Fu) << QUORB_OPEN_TRACK_SHIFT);

    // 255 stands for "not given", and negative numbers become large ones, so both change nothing.
    // A value from 0 to 254 other than 1, 2 and 3 just clears the scaling bits.
    uint32_t scaling = static_cast<uint32_t>(TakeNumberSwitch(text, 'A', 255));
    if (scaling < 255) {
        s.PlayerOpenFlags &= ~QUORB_OPEN_SCALING_MASK;
        if (scaling == 1) s.PlayerOpenFlags |= QUORB_OPEN_SCALING_INTERLACE;
        if (scaling == 2) s.PlayerOpenFlags |= QUORB_OPEN_SCALING_DOUBLE;
        if (scaling == 3) s.PlayerOpenFlags |= QUORB_OPEN_SCALING_NONE;
    }

    // Small negative rates are milliseconds per frame; scale only what the
    // switch gave, so a rate carried over from an earlier parse stays put.
    int32_t rate = s.FrameRateOption;
    // /F-40 is stored as -4000. -1 is left out of the range because it means the file's own rate;
    // numbers below -1500 are stored as given.
    if (FindNumberSwitch(text, 'F', &rate) && rate >= -1500 && rate <= -2) rate *= 100;
    s.FrameRateOption = rate;
    if (TakeFlagFormOfNumberSwitch(text, 'F')) s.FrameRateOption = 0;
    if (s.FrameRateOption != -1) s.PlayerOpenFlags |= QUORB_OPEN_FRAME_RATE_OVERRIDE;

    s.DisabledControls = TakeNumberSwitch(text, 'U', s.DisabledControls);
    if (TakeFlagSwitch(text, 'S')) s.ShowSummary = 1;
    if (TakeFlagSwitch(text, 'K')) s.ShowDifferences = 1;
    if (TakeFlagSwitch(text, 'Q')) s.FrameInCaption = 1;

    // Stays 0 when DirectSound cannot be had.
    s.UseDirectSound = TakeFlagSwitch(text, 'Z') ? 1 : 0;
    if (s.UseDirectSound) s.UseDirectSound = QuorbUseDirectSound(nullptr);

    // Any number but 255 first clears the old style, so styles never mix; /I0 therefore returns to
    // no style bits at all.
    int32_t style = TakeNumberSwitch(text, 'I', 255);
    if (style != 255) {
        s.DisplayFlags &= ~kDisplayStyleMask;
        if (style == 1) s.DisplayFlags |= 0xC000;
        if (style == 2) s.DisplayFlags |= 0xC200;
        if (style == 3) s.DisplayFlags |= 0x200;
        if (style == 4) s.DisplayFlags |= 0x4200;
    }

    // Only the low 8 bits are kept, and without the switch the option goes back to 0.
    s.RemapOption = static_cast<uint8_t>(TakeNumberSwitch(text, 'R', 0));

    // The default 1024 has neither extra bit set and is no type from 1 to 4, so an absent switch
    // changes nothing.
    uint32_t video = static_cast<uint32_t>(TakeNumberSwitch(text, 'V', 1024));
    // Bits 128 and 256 together form a choice of their own, not both extras at once, which is why
    // the tests compare for equality. /V258 gives smoothing (256) and type 2.
    uint32_t extras = video & 0x180u;
    if (extras == 0x180u) s.DisplayFlags |= kDisplayNoDirectDraw;
    if (extras == 0x100u) s.DisplayFlags |= kDisplaySmoothing;
    if (extras == 0x80u) s.DisplayFlags |= kDisplayInterlaced;
    uint32_t type = video & ~0x180u;
    // Types 1 to 4 are stored as 22 to 25, which fit the five-bit mask. The 0x18 used for sound
    // only is 24, the same as /V3.
    if (type >= 1 && type <= 4) s.DisplayFlags = (s.DisplayFlags & ~kDisplayVideoTypeMask) | (type + 21);

    if (TakeFlagSwitch(text, 'J')) s.KeepPlayingUnfocused = 1;

    int32_t height = TakeNumberSwitch(text, 'H', s.StretchHeight);
    int32_t width = TakeNumberSwitch(text, 'W', s.StretchWidth);
    s.StretchWidth = width;
    s.StretchHeight = height;

    s.DisplayResolution = TakeNumberSwitch(text, 'D', s.DisplayResolution);

    // Sound only: the plain "Standard" display for the progress bar.
    if (s.SoundOnly) s.DisplayFlags = (s.DisplayFlags & ~0x7u) | 0x18u;

    // The whole text is searched, so a "/" inside a file name is refused too.
    if (std::strchr(text, '/')) {
        ShowUsage();
        return false;
    }
    // The blanks around removed switches go too, so that switches alone
    // leave an empty text (no file name) rather than a blank one.
    TrimText(text);
    return true;
}

const char kUsageCaption[] = "QuorbPlay  V 3.1r - (c) QuorbPly developers";

// Nothing ties this text to ParseSwitches; a switch added or changed there has to be entered here
// by hand.
const char kUsageText[] =
    "  SYNTAX: QuorbPly <Quorb1 Quorb2...> [/Switches]\r\n"
    "  Switches:\r\n"
    "    /P  \t- Preload the entire Quorbel animation.\r\n"
    "    /L##\t- Loop the animation (/L for infinite).\r\n"
    "    /F##\t- Use this frame rate (/F for fast).\r\n"
    "    /T##\t- Play the specified sound tracks.\r\n"
    "    /S  \t- Show the playback summary when finished.\r\n"
    "    /X##\t- Specifies the X coordinate of the playback.\r\n"
    "    /Y##\t- Specifies the Y coordinate of the playback.\r\n"
    "    /B  \t- Double-buffer (slower, but reduces tearing).\r\n"
    "    /M##\t- Simulate this read speed (in bytes/second).\r\n"
    "    /E##\t- Use this much extra memory for buffering.\r\n"
    "    /G  \t- Fill the extra memory buffer in QuorbOpen.\r\n"
    "    /U##\t- Disable controls: 1=pause, 2=skip, 4=quit.\r\n"
    "    /N  \t- Never skip frames when falling behind.\r\n"
    "    /C  \t- Don't clear the buffer in between animations.\r\n"
    "    /O  \t- Play sound tracks only - no video.\r\n"
    "    /K  \t- Only show differences between frames.\r\n"
    "    /A##\t- Height scaling: 1=Interlace, 2=Double, 3=Force none.\r\n"
    "    /Z  \t- Use DirectSound for sound output.\r\n"
    "    /Q  \t- Show current frame number in caption.\r\n"
    "    /I# \t- Window style: 1=thin border, 2=thin, no caption, 3=no caption, 4=nothing.\r\n"
    "    /J  \t- Don't pause the video when the focus is lost.\r\n"
    "    /R##\t- Remap options: 1=remap to current system palette, 2=don't remap at all.\r\n"
    "    /W##\t- Stretch to this width in pixels (very slow!!)\r\n"
    "    /H##\t- Stretch to this height in pixels (very slow!!)\r\n"
    "    /@  \t- Don't use MMX (even if supported by the CPU).\r\n"
    "    /D##\t- Display resolution: 1=640x400, 2=640x480, 3=800x600, 4=1024x768.\r\n"
    "    /V##\t- Video type: 1=320x240, 2=320x200, 3=Standard, 4=DIBSection.\r\n"
    "        \t    Add 128 for interlaced, 256 for smoothing, or 384 for no DirectDraw.";

// ParseSwitches calls this before it returns false, so its callers need not show the text again.
void ShowUsage() {
    NoteExitStatus(kExitBadCommandLine);
    ShowMessage(kUsageCaption, kUsageText, nullptr, nullptr, false);
}
