// Files over POSIX I/O, behaving like the Win32 calls the container expects.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/platform.h"

FileHandle FileOpenForReading(const char* path) {
    int fd;
    // A signal can interrupt open before it finishes, so EINTR alone is retried; other errors give
    // kInvalidFile.
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return static_cast<FileHandle>(fd);
}

namespace {
std::atomic<FileReadObserver> readObserver{nullptr};
}

void SetFileReadObserver(FileReadObserver observer) { readObserver.store(observer); }

uint32_t FileRead(FileHandle file, void* buffer, uint32_t count) {
    if (file == kInvalidFile) return 0;
    // The observer runs before any byte is read; lseek by 0 from the current place reports the
    // position without moving it.
    if (FileReadObserver observer = readObserver.load(std::memory_order_relaxed))
        observer(file, static_cast<uint32_t>(::lseek(static_cast<int>(file), 0, SEEK_CUR)), count);
    auto* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    // A Win32 read of a regular file returns everything asked for unless the
    // file ends; keep that by looping over partial reads.
    while (done < count) {
        ssize_t got = ::read(static_cast<int>(file), out + done, count - done);
        // Interrupted before any byte arrived, so the same request is simply made again.
        if (got < 0 && errno == EINTR) continue;
        // End of file and a real error both stop the loop, and the bytes gathered so far still
        // count: asked for 100, reads of 60 and then 0 return 60.
        if (got <= 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

uint32_t FileSeek(FileHandle file, int32_t distance, SeekFrom from) {
    if (file == kInvalidFile) return 0xFFFFFFFFu;
    // A target before the start of the file fails and leaves the pointer where it was; one past
    // the end is accepted.
    off_t pos = ::lseek(static_cast<int>(file), distance, from == SeekFrom::Begin ? SEEK_SET : SEEK_CUR);
    if (pos < 0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(pos);
}

void FileClose(FileHandle file) {
    if (file != kInvalidFile) ::close(static_cast<int>(file));
}

uint32_t FileSize(FileHandle file) {
    struct stat info {};
    // Only a regular file has a dependable st_size, so pipes and devices report 0, as a failed
    // fstat does.
    if (file == kInvalidFile || ::fstat(static_cast<int>(file), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if (info.st_size > static_cast<off_t>(0xFFFFFFFFu)) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(info.st_size);
}
