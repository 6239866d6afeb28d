// The playback summary report (/S): one box of figures about the last file
// played, and the text builders it is made with.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// The report text is built in one block of this size.
constexpr uint32_t kSummaryTextSize = 2048;
// Room kept for the display blitter description.
constexpr uint32_t kBlitterTextSize = 256;

// What the report reads, filled by the play loop after each file and with
// what the player window reports when it closes.
struct LastPlaybackRecord {
    QuorbSummary LastSummary{};   // from QuorbGetSummary; FramesDecoded 0: nothing played
    uint32_t LastPeakRate = 0;    // PeakRate of the file last closed
    uint32_t LastPeakFrame = 0;   // PeakFrame of the file last closed
    uint32_t ScreenColors = 0;    // screenColors of the closed window's buffer
    char DisplayBlitter[kBlitterTextSize] = {};  // DescribeGraphicsBuffer text
};

extern LastPlaybackRecord LastPlayback;

// Signed decimal, no leading zeros; returns the new end (no zero written).
char* AppendDecimal(char* end, int32_t value);
// label, then the value in signed decimal.
char* AppendNumber(char* end, const char* label, int32_t value);
// label, then a / b with one truncated decimal; b = 0 counts as 1.
char* AppendRatio(char* end, const char* label, uint32_t a, uint32_t b);
// The duration in words: "2 minutes 5 seconds".
char* DurationText(char* end, uint32_t milliseconds);

// The whole report text, zero-terminated, into out (kSummaryTextSize bytes).
// The blitter text is cut when it would not fit.
void BuildSummaryText(char* out, const QuorbSummary& summary, uint32_t peakRate, uint32_t peakFrame,
                      uint32_t screenColors, const char* blitterText);

struct ClosedWindow;
// Keeps the screen colours and display description of the closed player
// window; a window that had no buffer leaves them as they were.
void KeepWindowFigures(const ClosedWindow& closed);

// Shows the report of LastPlayback; nothing when no frame was played.
void ShowSummaryReport();
