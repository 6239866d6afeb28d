// Files over POSIX I/O, behaving like the Win32 calls the container expects.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

FileHandle FileOpenForReading(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kInvalidFile;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return static_cast<FileHandle>(fd);
}

uint32_t FileRead(FileHandle file, void* buffer, uint32_t count) {
    if (file == kInvalidFile) return 0;
    auto* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    // A Win32 read of a regular file returns everything asked for unless the
    // file ends; keep that by looping over partial reads.
    while (done < count) {
        ssize_t got = ::read(static_cast<int>(file), out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

uint32_t FileSeek(FileHandle file, int32_t distance, SeekFrom from) {
    if (file == kInvalidFile) return 0xFFFFFFFFu;
    off_t pos = ::lseek(static_cast<int>(file), distance, from == SeekFrom::Begin ? SEEK_SET : SEEK_CUR);
    if (pos < 0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(pos);
}

void FileClose(FileHandle file) {
    if (file != kInvalidFile) ::close(static_cast<int>(file));
}
