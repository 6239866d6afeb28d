/*
 * Reads a mono or stereo sound file through libsndfile into a track's interleaved PCM bytes.
 * Sources of 8 bits are stored as unsigned bytes, all others as 16-bit little-endian. On a read
 * error pcm keeps what was read so far.
 */
#include "wav_tracks.h"

#include <sndfile.h>

#include <vector>

bool ReadWavTrack(const std::string& path, bool compressed, quorbenc::EncoderTrack* track, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    auto fail = [&](const std::string& text) {
        sf_close(file);
        *error = path + ": " + text;
        return false;
    };
    if (info.channels != 1 && info.channels != 2)
        return fail("has " + std::to_string(info.channels) + " channels; only mono or stereo can be stored");
    if (info.samplerate < 1 || info.samplerate > 0xFFFFFF) return fail("sample rate out of range");
    int sub = info.format & SF_FORMAT_SUBMASK;
    bool eightBit = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8;
    track->format = quorbenc::TrackFormat{uint32_t(info.samplerate), uint8_t(eightBit ? 8 : 16),
                                          uint8_t(info.channels), compressed};
    std::vector<short> samples(size_t(info.channels) * 4096);
    track->pcm.clear();
    for (;;) {
        sf_count_t got = sf_readf_short(file, samples.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t k = 0; k < got * info.channels; ++k) {
            int v = samples[size_t(k)];
            if (eightBit) {
                // The sample sits in the short's upper byte and is shifted to unsigned: -32768
                // gives 0, 0 gives 128, 32512 gives 255.
                track->pcm.push_back(uint8_t((v >> 8) + 128));
            } else {
                track->pcm.push_back(uint8_t(v & 0xFF));
                track->pcm.push_back(uint8_t((v >> 8) & 0xFF));
            }
        }
    }
    // The loop ends alike at the end of the sound and on an error; only this tells them apart.
    if (sf_error(file) != SF_ERR_NO_ERROR) return fail(sf_strerror(file));
    sf_close(file);
    return true;
}
