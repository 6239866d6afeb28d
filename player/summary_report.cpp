/*
 * Collects the figures of the last playback and turns them into the text of one message box.
 * KeepWindowFigures fills the display part of LastPlayback, and ShowSummaryReport later hands that
 * record to BuildSummaryText, which writes the rows into a single block. The builders share one
 * convention: each takes the current end of the text, writes there without a closing zero or a
 * bounds check, and returns the new end, so calls chain and the caller must provide the room.
 */
#include "player/summary_report.h"

#include <cstring>

#include "display/player_window.h"
#include "platform/aligned_memory.h"
#include "player/messages.h"

LastPlaybackRecord LastPlayback;

// Copies the whole description array, not just its text; the assertion stops the build if the
// source array ever outgrows the record's.
void KeepWindowFigures(const ClosedWindow& closed) {
    if (!closed.hadBuffer) return;
    static_assert(sizeof closed.description <= sizeof LastPlayback.DisplayBlitter);
    std::memcpy(LastPlayback.DisplayBlitter, closed.description, sizeof closed.description);
    LastPlayback.ScreenColors = closed.screenColors;
}

namespace {

// Digits come out lowest first, so they are collected in a scratch array and copied back reversed:
// 507 is stored as 7, 0, 5. Ten places are enough for the largest value, 4294967295.
char* AppendUnsigned(char* end, uint32_t magnitude) {
    char digits[10];
    int count = 0;
    // The body runs before the test so that 0 still gives one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *end++ = digits[--count];
    return end;
}

char* AppendText(char* end, const char* text) {
    size_t length = std::strlen(text);
    std::memcpy(end, text, length);
    return end + length;
}

// "n unit" with the plural "s" unless n is 1.
char* AppendCount(char* end, uint32_t count, const char* unit) {
    // The signed cast cannot turn a count negative here: the largest one DurationText passes is
    // 1193, the hours in 4294967295 ms.
    end = AppendDecimal(end, static_cast<int32_t>(count));
    end = AppendText(end, unit);
    if (count != 1) *end++ = 's';
    return end;
}

// "n unit " or "n units ": the first half of a two-part duration.
char* AppendLeadingCount(char* end, uint32_t count, const char* unit) {
    end = AppendCount(end, count, unit);
    *end++ = ' ';
    return end;
}

}  // namespace

char* AppendDecimal(char* end, int32_t value) {
    uint32_t magnitude = static_cast<uint32_t>(value);
    // Negating in unsigned arithmetic also works for -2147483648, whose magnitude does not fit in
    // int32_t.
    if (value < 0) {
        *end++ = '-';
        magnitude = 0u - magnitude;
    }
    return AppendUnsigned(end, magnitude);
}

char* AppendNumber(char* end, const char* label, int32_t value) {
    return AppendDecimal(AppendText(end, label), value);
}

char* AppendRatio(char* end, const char* label, uint32_t a, uint32_t b) {
    if (b == 0) b = 1;
    end = AppendText(end, label);
    end = AppendUnsigned(end, a / b);  // an unsigned quotient, written as one
    *end++ = '.';
    *end++ = static_cast<char>('0' + (a * 10u) / b % 10u);
    return end;
}

// Uses at most the two largest units and drops the rest: 3725000 ms gives "1 hour 2 minutes",
// without its 5 seconds.
char* DurationText(char* end, uint32_t ms) {
    if (ms < 1000) return AppendCount(end, ms, " millisecond");
    if (ms < 60000) return AppendCount(end, ms / 1000, " second");
    if (ms < 3600000) {
        end = AppendLeadingCount(end, ms / 60000, " minute");
        return AppendCount(end, ms % 60000 / 1000, " second");
    }
    end = AppendLeadingCount(end, ms / 3600000, " hour");
    return AppendCount(end, ms % 3600000 / 60000, " minute");
}

void BuildSummaryText(char* out, const QuorbSummary& s, uint32_t peakRate, uint32_t peakFrame,
                      uint32_t screenColors, const char* blitterText) {
    auto n = [](uint32_t v) { return static_cast<int32_t>(v); };
    char* end = AppendText(out, "  Frame rate: ");
    // 100000 / FrameTime is in frames per second, so 4000 prints as "25.0". Zero needs its own
    // words, because AppendRatio would divide by 1 and print "100000.0".
    if (s.FrameTime != 0)
        end = AppendRatio(end, "", 100000, s.FrameTime);
    else
        end = AppendText(end, "As fast as possible.");
    // TotalTime is in milliseconds, hence the factor 1000: 300 frames in 10000 ms give "30.0".
    end = AppendRatio(end, "\r\n  Frame rate obtained: ", s.FramesDecoded * 1000u, s.TotalTime);
    end = AppendNumber(end, "\r\n  Total frames played: ", n(s.FramesDecoded));
    end = AppendNumber(end, "\r\n  Skipped frames: ", n(s.FramesSkipped));
    end = AppendNumber(end, "\r\n  Sound skips: ", n(s.SoundSkips));
    end = DurationText(AppendText(end, "\r\n  Total playback time: "), s.TotalTime);
    end = DurationText(AppendText(end, "\r\n  Total open time: "), s.OpenTime);
    end = AppendNumber(end, "\r\n\r\n  Average frame size: ", n(s.AverageFrame));
    end = AppendNumber(end, "\r\n  Highest one second data rate: ", n(peakRate));
    end = AppendNumber(end, "\r\n  Highest one second data rate start frame: ", n(peakFrame));
    end = AppendNumber(end, "\r\n  Speed of playback device: ", n(s.ReadRate));
    end = AppendNumber(end, "\r\n  Memory used for playback: ", n(s.MemoryPeak));
    end = AppendNumber(end, "\r\n  Total extra buffering memory: ", n(s.ExtraBufferSize));
    end = AppendNumber(end, "\r\n  Highest extra buffering memory used: ", n(s.ExtraBufferPeak));
    // The shares are scaled by 100 before the division, so 2500 ms out of 10000 ms prints as
    // "25.0".
    end = AppendRatio(end, "\r\n\n  Percentage spent decompressing: ", s.DecodeTime * 100u, s.TotalTime);
    end = AppendRatio(end, "\r\n  Percentage spent blitting: ", s.BlitTime * 100u, s.TotalTime);
    end = AppendRatio(end, "\r\n  Percentage spent reading: ", s.PlaybackReadTime * 100u, s.TotalTime);
    end = AppendRatio(end, "\r\n  Percentage spent background reading: ", s.BackgroundTime * 100u,
                      s.TotalTime);
    end = AppendNumber(end, " (when idle)\r\n\n  Slowest frame: ", n(s.SlowestFrame));
    // The rate this one frame alone would allow: 40 ms gives "25.0".
    end = AppendRatio(end, "  Frame rate: ", 1000, s.SlowestTime);
    // With a single frame there is no second slowest one to report.
    if (s.FramesDecoded > 1) {
        end = AppendNumber(end, "\r\n  Second slowest frame: ", n(s.SecondSlowestFrame));
        end = AppendRatio(end, "  Frame rate: ", 1000, s.SecondSlowestTime);
    }
    end = AppendNumber(end, "\r\n\r\n  Screen colors: ", n(screenColors));
    end = AppendText(end, "\r\n  Display blitter: ");
    // Every row above is bounded (well under 1200 bytes); only the blitter
    // text comes from elsewhere, so it alone is cut to the block.
    char* limit = out + kSummaryTextSize - 1;
    // The limit is the block's last byte, kept for the closing zero; a null text counts as empty.
    for (const char* p = blitterText ? blitterText : ""; *p && end < limit;) *end++ = *p++;
    *end = 0;
}

// Shows nothing either when the text block cannot be allocated.
void ShowSummaryReport() {
    const LastPlaybackRecord& last = LastPlayback;
    if (last.LastSummary.FramesDecoded == 0) return;
    char* text = static_cast<char*>(AlignedAlloc(kSummaryTextSize));
    if (!text) return;
    // The kept description may lack its zero if someone filled it whole.
    char blitter[kBlitterTextSize + 1];
    std::memcpy(blitter, last.DisplayBlitter, kBlitterTextSize);
    blitter[kBlitterTextSize] = 0;
    BuildSummaryText(text, last.LastSummary, last.LastPeakRate, last.LastPeakFrame, last.ScreenColors,
                     blitter);
    ShowMessage("Quorbel Summary", text, nullptr, nullptr, false);
    AlignedFree(text);
}
