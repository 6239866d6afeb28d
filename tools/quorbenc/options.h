// Command line of quorbenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

enum class PaletteMode { PerFrame, PerScene, Single };

struct EncodeOptions {
    std::string output;
    std::vector<std::string> pngFiles;
    bool synthetic = false;
    quorbenc::SyntheticPicture picture = quorbenc::SyntheticPicture::Sprites;
    uint32_t width = 320, height = 240;
    uint32_t frames = 0;     // 0: from --seconds (synthetic) or the inputs
    double seconds = 10.0;
    double fps = 15.0;
    int32_t frameRateField = 0;  // set from --fps unless --frame-rate-field is given
    bool frameRateFieldGiven = false;
    uint32_t seed = 1;
    std::vector<std::string> wavFiles;
    bool syntheticSound = false;
    quorbenc::SyntheticSound sound = quorbenc::SyntheticSound::Tone;
    uint32_t tracks = 1;
    uint32_t soundRate = 22050;
    uint32_t soundBits = 16;
    uint32_t soundChannels = 2;
    bool plainSound = false;
    quorbenc::HeightScaling scaling = quorbenc::HeightScaling::None;
    bool ring = false;
    uint32_t leadFrames = 0;
    PaletteMode paletteMode = PaletteMode::PerScene;
    double sceneThreshold = 40.0;
    bool dither = false;
    uint32_t colours = 256;  // most colours a true-colour frame is reduced to
    uint32_t quantiseSpeed = 6;  // libimagequant's speed: 1 best quality, 10 fastest
    uint32_t threads = 0;        // 0: one per processor, at most quorbenc::kMaxThreads
    std::string holder;
    bool quiet = false;
    bool help = false;
};

// False with a message when the command line is wrong.
bool ParseOptions(int argc, char** argv, EncodeOptions* options, std::string* error);
const char* UsageText();
// --threads, or one per processor up to quorbenc::kMaxThreads.
uint32_t WorkerThreads(const EncodeOptions& options);
