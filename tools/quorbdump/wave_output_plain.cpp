// The WAV header written by hand, where no sound file library is at hand:
// the 44-byte canonical form, as libsndfile writes it for PCM.
#include <cstdio>

#include "wave_output.h"

namespace {

// Stores the low byte first whatever the host's byte order. Higher bits are dropped, which lets
// Put32 pass its whole value for the lower half.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

}  // namespace

bool WriteWaveFile(const std::string& path, uint32_t rate, int channels, bool sixteen, const uint8_t* pcm,
                   size_t bytes, std::string* error) {
    // The RIFF size field counts all that follows its own four bytes: 36 of header and then the
    // samples. The sum must fit in 32 bits, so 4294967259 bytes of sound is the most.
    if (bytes > 0xFFFFFFFFu - 36) {
        *error = "cannot write " + path + ": too much sound for a WAV file";
        return false;
    }
    // One sample for every channel: 16-bit stereo gives 4 bytes, and at 44100 Hz a byte rate of
    // 176400.
    const uint32_t blockAlign = uint32_t(channels) * (sixteen ? 2 : 1);
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(header + 4, uint32_t(36 + bytes));
    Put32(header + 16, 16);
    Put16(header + 20, 1);  // PCM
    Put16(header + 22, uint32_t(channels));
    Put32(header + 24, rate);
    Put32(header + 28, rate * blockAlign);
    Put16(header + 32, blockAlign);
    Put16(header + 34, sixteen ? 16 : 8);
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    Put32(header + 40, uint32_t(bytes));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
                   (bytes == 0 || std::fwrite(pcm, 1, bytes, file) == bytes);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (std::fclose(file) != 0) written = false;
    if (!written) *error = "cannot write " + path;
    return written;
}
