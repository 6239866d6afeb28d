// What the page's audio hook and its speed figure need: a track's PCM as a
// WAV file and the time to decode a whole file. Each walks the file unpaced
// and without sound output, as the inspector does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A complete WAV file of the track's decoded PCM, as stored.
bool DumpTrack(const std::string& name, int track, std::vector<uint8_t>* wav, std::string* message);

// Decodes every frame into an 8-bit buffer; the time per pixel decoded.
bool TimeDecoding(const std::string& name, double* nanosecondsPerPixel, std::string* message);
