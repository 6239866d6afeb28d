// Writes PCM as a WAV file: 8-bit unsigned or 16-bit signed little-endian
// samples, interleaved channels, exactly as the decoder produces them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool WriteWaveFile(const std::string& path, uint32_t rate, int channels, bool sixteen, const uint8_t* pcm,
                   size_t bytes, std::string* error);
