// An output file written under a temporary name beside its final one and
// renamed into place only when complete, so that a failed export (a full
// disk, a damaged input) never leaves a partial file under the final name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class StagedOutput {
public:
    StagedOutput() = default;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput();  // removes the temporary file unless committed

    // Makes the temporary file; "-" writes to standard output instead. An
    // existing final file is refused unless replace is set.
    bool Open(const std::string& path, bool replace, std::string* error);
    std::FILE* file() const { return file_; }
    bool seekable() const { return !toStandardOutput_; }
    // Writes everything out and renames the file into place.
    bool Commit(std::string* error);
    // What went wrong with a write to the file, for a message.
    std::string WriteFault() const;

private:
    std::string path_, temporary_;
    std::FILE* file_ = nullptr;
    bool toStandardOutput_ = false;
    int lastErrno_ = 0;
};

// True when every byte went out.
bool WriteBytes(std::FILE* file, const void* data, size_t bytes);

// A WAV header for PCM of this format and length.
void WaveHeader(uint8_t header[44], uint32_t rate, uint32_t channels, uint32_t bits, uint32_t dataBytes);
