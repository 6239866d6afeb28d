/*
 * Stages an output file and supplies the byte-level helpers the exporters write with. StagedOutput
 * goes through Open, writes by way of file(), then Commit; if it is destroyed before Commit
 * succeeds, the temporary file is removed. A non-empty temporary_ is the mark that there is still
 * something to remove. Standard output bypasses the staging and is flushed but not closed.
 */
#include "export_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Lowest byte first: 0x1234 in two bytes becomes 34 12.
void PutLe(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What an ordinary new file gets under the process's umask.
mode_t NewFileMode() {
    // The mask can be read only by setting it, so it is put back at once. With umask 022 the
    // result is 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

StagedOutput::~StagedOutput() {
    if (file_ && !toStandardOutput_) std::fclose(file_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool StagedOutput::Open(const std::string& path, bool replace, std::string* error) {
    path_ = path;
    if (path == "-") {
        toStandardOutput_ = true;
        file_ = stdout;
        return true;
    }
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link counts as existing too.
    if (!replace && lstat(path.c_str(), &info) == 0) {
        *error = path + " exists already (--force replaces it)";
        return false;
    }
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // In the same folder as the final file, because rename cannot cross file systems.
    std::string pattern = FolderOf(path) + "/." + name + ".part-XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Set before fdopen, so that the destructor removes the file if that fails.
    temporary_ = pattern;
    fchmod(descriptor, NewFileMode());  // mkstemp makes it private
    file_ = fdopen(descriptor, "w+b");
    if (!file_) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        close(descriptor);
        return false;
    }
    return true;
}

std::string StagedOutput::WriteFault() const {
    // errno saved by Commit wins, as later calls may have changed the current one.
    int fault = lastErrno_ ? lastErrno_ : errno;
    return "cannot write " + path_ + (fault ? std::string(": ") + std::strerror(fault) : std::string());
}

bool StagedOutput::Commit(std::string* error) {
    errno = 0;
    if (toStandardOutput_) {
        if (std::fflush(file_) != 0 || std::ferror(file_)) {
            *error = WriteFault();
            return false;
        }
        return true;
    }
    // Data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool written = std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
    lastErrno_ = errno;
    if (std::fclose(file_) != 0) {
        written = false;
        if (!lastErrno_) lastErrno_ = errno;
    }
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    file_ = nullptr;
    if (!written) {
        *error = WriteFault();
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = "cannot put " + path_ + " in place: " + std::strerror(errno);
        return false;
    }
    temporary_.clear();
    return true;
}

bool WriteBytes(std::FILE* file, const void* data, size_t bytes) {
    return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

// For 16-bit stereo at 22050 Hz, blockAlign is 4 and the byte rate 88200.
void WaveHeader(uint8_t header[44], uint32_t rate, uint32_t channels, uint32_t bits, uint32_t dataBytes) {
    uint32_t blockAlign = channels * (bits / 8);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size omits its own first 8 bytes: 44 - 8 = 36.
    PutLe(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);  // PCM
    PutLe(header + 22, channels, 2);
    PutLe(header + 24, rate, 4);
    PutLe(header + 28, rate * blockAlign, 4);
    PutLe(header + 32, blockAlign, 2);
    PutLe(header + 34, bits, 2);
    std::memcpy(header + 36, "data", 4);
    PutLe(header + 40, dataBytes, 4);
}
