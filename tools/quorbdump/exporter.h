// One output format of quorbdump export. The driver walks the file once
// and hands every frame shown and the chosen track's sound to the format.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "export_options.h"
#include "export_output.h"
#include "frame_walk.h"

struct ExportSource {
    uint32_t width = 0, height = 0;  // the picture as shown
    uint32_t frames = 0;             // frames shown
    uint32_t frameTime = 0;          // 10-microsecond units, never 0
    bool ringFrame = false;
    int track = -1;                  // the track whose sound is handed on, -1 for none
    uint32_t rate = 0, channels = 0, bits = 0;  // its format
    bool anyTrack = false;           // the file has sound, chosen or not
};

class Exporter {
public:
    virtual ~Exporter() = default;
    virtual bool Begin(const ExportSource& source, std::string* error) = 0;
    virtual bool Frame(const ShownFrame& frame, std::string* error) = 0;
    // PCM of the chosen track in its own format.
    virtual bool Sound(const uint8_t* pcm, uint32_t bytes, std::string* error) = 0;
    // After the last frame; the driver commits the output afterwards.
    virtual bool Finish(std::string* error) = 0;
    // A remark for the terminal once the export is done, or empty.
    virtual std::string Note() const { return {}; }
};

std::unique_ptr<Exporter> MakeGifExporter(const ExportOptions& options, StagedOutput& out);
std::unique_ptr<Exporter> MakeWebmExporter(const ExportOptions& options, StagedOutput& out);
std::unique_ptr<Exporter> MakeY4mExporter(const ExportOptions& options, StagedOutput& out);

// Time of frame i in nanoseconds from the frame clock: never accumulated,
// so long files do not drift.
inline uint64_t FrameStartNanoseconds(uint64_t frame, uint32_t frameTime) { return frame * frameTime * 10000ull; }
