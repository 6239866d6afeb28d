/*
 * Both functions judge a path by its stat mode and put a refusal into words through the same two
 * helpers. ReadRegularFile opens first and then asks the descriptor, so the kind and size it acts
 * on belong to the very file it reads. Once the file is open, each failing path builds its message
 * before close, because SystemFault reads errno and close may change it.
 */
#include "tools/common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Windows has neither flag, and opens files as text unless told otherwise.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace quorbtools {

namespace {

std::string KindFault(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "is a directory";
    return "is not a regular file";
}

std::string SystemFault(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string RegularFileFault(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return SystemFault("cannot open");
    return KindFault(info);
}

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer before its kind is seen.
    int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_BINARY);
    if (file < 0) {
        *error = SystemFault("cannot open");
        return false;
    }
    struct stat info;
    if (fstat(file, &info) != 0) {
        *error = SystemFault("cannot read");
        close(file);
        return false;
    }
    *error = KindFault(info);
    // Empty text stands for a regular file, so a successful read also leaves error empty.
    if (!error->empty()) {
        close(file);
        return false;
    }
    bytes->resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t got = read(file, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = SystemFault("cannot read");
            close(file);
            return false;
        }
        if (got == 0) break;  // shrank while read
        done += size_t(got);
    }
    // A file of 100 bytes cut to 60 during the reading ends with done at 60, and the unread tail
    // goes.
    bytes->resize(done);
    close(file);
    return true;
}

}  // namespace quorbtools
