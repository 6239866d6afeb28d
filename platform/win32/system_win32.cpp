// The Win32 side of the platform layer: the system's own calls.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>

#include "platform/platform.h"

namespace {
// Null until SetFileReadObserver stores one; atomic, so it may be replaced while another thread is
// reading.
std::atomic<FileReadObserver> readObserver{nullptr};
}

void SetFileReadObserver(FileReadObserver observer) { readObserver.store(observer); }

FileHandle FileOpenForReading(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kInvalidFile;
    return reinterpret_cast<FileHandle>(file);
}

uint32_t FileRead(FileHandle file, void* buffer, uint32_t count) {
    if (file == kInvalidFile) return 0;
    // One load into a local serves both the test and the call, so a swap to null in between cannot
    // hurt. The observer runs before the read: it gets the position from a seek of zero distance
    // and the count asked for, not the count obtained.
    if (FileReadObserver observer = readObserver.load(std::memory_order_relaxed))
        observer(file, SetFilePointer(reinterpret_cast<HANDLE>(file), 0, nullptr, FILE_CURRENT), count);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, count, &got, nullptr)) return 0;
    return got;
}

uint32_t FileSeek(FileHandle file, int32_t distance, SeekFrom from) {
    if (file == kInvalidFile) return 0xFFFFFFFFu;
    return SetFilePointer(reinterpret_cast<HANDLE>(file), distance, nullptr,
                          from == SeekFrom::Begin ? FILE_BEGIN : FILE_CURRENT);
}

void FileClose(FileHandle file) {
    if (file != kInvalidFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

uint32_t FileSize(FileHandle file) {
    if (file == kInvalidFile) return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(reinterpret_cast<HANDLE>(file), &high);
    // 0xFFFFFFFF may also be the true low half of a large size, so only the last error tells
    // failure apart.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
    // Sizes of 4 GB and more are reported as 0xFFFFFFFF rather than cut to their low half.
    return high ? 0xFFFFFFFFu : low;
}

uint32_t SystemClockMilliseconds() { return timeGetTime(); }

void SystemDebugOutput(const char* text) { OutputDebugStringA(text); }

int32_t ProfileInt(const char* section, const char* key, int32_t fallback) {
    return static_cast<int32_t>(GetProfileIntA(section, key, fallback));
}

void YieldBriefly() { Sleep(1); }
