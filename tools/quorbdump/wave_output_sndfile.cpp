/*
 * Writes the WAV through libsndfile, which makes the header from the format given at opening.
 */
#include <sndfile.h>

#include "wave_output.h"

bool WriteWaveFile(const std::string& path, uint32_t rate, int channels, bool sixteen, const uint8_t* pcm,
                   size_t bytes, std::string* error) {
    SF_INFO format{};
    format.samplerate = int(rate);
    format.channels = channels;
    format.format = SF_FORMAT_WAV | (sixteen ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
    SNDFILE* wav = sf_open(path.c_str(), SFM_WRITE, &format);
    if (!wav) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // The raw call counts bytes, not samples, and stores them unconverted, so pcm must already be
    // in the file's sample layout.
    bool written = sf_write_raw(wav, pcm, sf_count_t(bytes)) == sf_count_t(bytes);
    if (sf_close(wav) != 0) written = false;
    if (!written) *error = "cannot write " + path;
    return written;
}
