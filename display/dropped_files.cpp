/*
 * Keeps dropped paths in one process-wide queue that has no lock, so calls must not overlap; null
 * and empty paths are ignored.
 */
#include "display/dropped_files.h"

#include <deque>

namespace {
std::deque<std::string> Dropped;
}

void QueueDroppedFile(const char* path) {
    if (path && *path) Dropped.emplace_back(path);
}

bool DroppedFileWaiting() { return !Dropped.empty(); }

bool TakeDroppedFile(std::string* path) {
    if (Dropped.empty()) return false;
    *path = std::move(Dropped.front());
    Dropped.pop_front();
    return true;
}

void ForgetDroppedFiles() { Dropped.clear(); }
