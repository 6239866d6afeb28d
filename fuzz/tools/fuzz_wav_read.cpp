// Any bytes as a WAV track for the encoder: read as quorbenc reads a sound
// file, plain or to be compressed; an accepted track must hold whole sample
// frames of the format it reports.
#include <cstdint>
#include <cstdlib>

#include "fuzz/input_file.h"
#include "wav_tracks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = WriteInputFile("fuzz_wav", data, size);
    if (!path) return 0;
    quorbenc::EncoderTrack track;
    std::string error;
    if (!ReadWavTrack(path, size & 1, &track, &error)) return 0;
    const quorbenc::TrackFormat& format = track.format;
    if (format.channels != 1 && format.channels != 2) std::abort();
    if (format.bits != 8 && format.bits != 16) std::abort();
    if (track.pcm.size() % (size_t(format.channels) * format.bits / 8) != 0) std::abort();
    return 0;
}
