/*
 * Keeps one process-wide status that can only rise until it is reset.
 */
#include "player/exit_status.h"

namespace {

int Status = kExitPlayed;

}  // namespace

void NoteExitStatus(int status) {
    if (status > Status) Status = status;
}

int PlayerExitStatus() { return Status; }

void ResetExitStatus() { Status = kExitPlayed; }
