/*
 * Checks a file's frame time before it plays, then keeps the first damaged frame for a report at
 * the end. One static number carries this between the calls, so FrameTimeUsable comes first for a
 * file and clears it.
 */
#include "player/file_checks.h"

#include <cstdio>

#include "player/exit_status.h"
#include "player/messages.h"

namespace {

// 1 + the frame where damage was first seen; 0 for none yet.
uint32_t DamagedAt = 0;

bool Damaged(const Quorb* handle) { return handle->ReadError || handle->DamagedRecords; }

}  // namespace

bool FrameTimeUsable(const Quorb* handle, const char* name) {
#ifdef _WIN32
    (void)handle;
    (void)name;
    DamagedAt = 0;
    return true;
#else
    DamagedAt = 0;
    if (handle->FrameTime <= kLongestFrameTime) return true;
    char text[64];
    // 100000 units make a second, so a frame time of 6500000 prints as 65.0.
    std::snprintf(text, sizeof text, " has frames of %.1f seconds, more than 60.", handle->FrameTime / 100000.0);
    ShowMessage(nullptr, "  Not played: ", name, text, true);
    return false;
#endif
}

void WatchForDamage(const Quorb* handle) {
    if (handle && !DamagedAt && Damaged(handle)) DamagedAt = handle->FrameNumber + 1;
}

void ReportDamage(const Quorb* handle, const char* name) {
#ifdef _WIN32
    (void)handle;
    (void)name;
#else
    // A last look, since reading goes on during the wait that follows the play loop's own check.
    WatchForDamage(handle);
    if (!DamagedAt) return;
    // The wording goes by ReadError as it is now, even if a damaged record set the frame number
    // earlier.
    std::fprintf(stderr, "quorbply: %s: %s at frame %u of %u\n", name,
                 handle->ReadError ? "cut short or unreadable" : "damaged", unsigned(DamagedAt),
                 unsigned(handle->Frames));
    std::fflush(stderr);
    NoteExitStatus(kExitFileFailed);
#endif
    DamagedAt = 0;
}
