// YUV4MPEG2: a text header, then each frame's planes after a FRAME line;
// the chosen track goes to a WAV file beside it.
#include <cstring>
#include <vector>

#include "export_picture.h"
#include "exporter.h"

namespace {

// Replaces the extension, looking for the dot only in the last path component: "a/clip.y4m" gives
// "a/clip.wav", but "out.v1/clip" gives "out.v1/clip.wav".
std::string WaveNameBeside(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".wav";
    return path.substr(0, dot) + ".wav";
}

// Keeps one frame's three planes in a single buffer and writes it whole after each FRAME line. The
// sound goes unchanged into a second staged file, whose header is filled in by Finish. wave_ is
// null when no sound is written, and Sound and Finish then have nothing to do.
class Y4mExporter : public Exporter {
public:
    Y4mExporter(const ExportOptions& options, StagedOutput& out) : options_(options), out_(out) {}

    bool Begin(const ExportSource& source, std::string* error) override {
        source_ = source;
        // Odd sizes round up: a 5 x 3 picture has 3 x 2 chroma samples, so the buffer holds 15 + 2
        // * 6 = 27 bytes.
        uint32_t chromaWidth = options_.chroma444 ? source.width : (source.width + 1) / 2;
        uint32_t chromaHeight = options_.chroma444 ? source.height : (source.height + 1) / 2;
        frame_.resize(size_t(source.width) * source.height + 2 * size_t(chromaWidth) * chromaHeight);
        // These point into frame_, which must not be resized from here on. The strides equal the
        // plane widths because Y4M rows have no padding.
        planes_ = {frame_.data(), frame_.data() + size_t(source.width) * source.height,
                   frame_.data() + size_t(source.width) * source.height + size_t(chromaWidth) * chromaHeight,
                   int(source.width), int(chromaWidth), int(chromaWidth)};
        char header[160];
        // frameTime counts 10 microsecond units, so the rate is the exact fraction 100000 /
        // frameTime: 4000 gives 25. The C420jpeg tag places chroma in the centre of the 2 x 2
        // pixels, which matches their mean.
        int length = std::snprintf(header, sizeof header, "YUV4MPEG2 W%u H%u F100000:%u Ip A1:1 %s XCOLORRANGE=LIMITED\n",
                                   source.width, source.height, source.frameTime,
                                   options_.chroma444 ? "C444" : "C420jpeg");
        if (!WriteBytes(out_.file(), header, size_t(length))) {
            *error = out_.WriteFault();
            return false;
        }
        if (source.track < 0) return true;
        if (options_.output == "-") {
            note_ = "the sound is left out when the Y4M goes to standard output\n";
            return true;
        }
        wavePath_ = WaveNameBeside(options_.output);
        wave_ = std::make_unique<StagedOutput>();
        if (!wave_->Open(wavePath_, options_.force, error)) return false;
        // Reserves the header's room, since the length of the sound is not known before Finish.
        uint8_t placeholder[44] = {};
        if (!WriteBytes(wave_->file(), placeholder, sizeof placeholder)) {
            *error = wave_->WriteFault();
            return false;
        }
        return true;
    }

    bool Frame(const ShownFrame& frame, std::string* error) override {
        // The first frame builds the table even if its palette equals the zeros palette_ starts
        // with.
        if (std::memcmp(palette_, frame.palette, sizeof palette_) != 0 || frame.shown == 0) {
            std::memcpy(palette_, frame.palette, sizeof palette_);
            BuildYuvPalette(palette_, &yuv_);
        }
        PictureToYuv(frame.pixels, frame.width, frame.height, yuv_, options_.chroma444, planes_);
        if (!WriteBytes(out_.file(), "FRAME\n", 6) || !WriteBytes(out_.file(), frame_.data(), frame_.size())) {
            *error = out_.WriteFault();
            return false;
        }
        return true;
    }

    bool Sound(const uint8_t* pcm, uint32_t bytes, std::string* error) override {
        if (!wave_) return true;
        if (!WriteBytes(wave_->file(), pcm, bytes)) {
            *error = wave_->WriteFault();
            return false;
        }
        waveBytes_ += bytes;
        return true;
    }

    bool Finish(std::string* error) override {
        if (!wave_) return true;
        uint32_t sampleBytes = source_.channels * source_.bits / 8;
        // Rounded down to whole sample frames: with 4 bytes per frame, 1003 bytes count as 1000.
        uint32_t dataBytes = uint32_t(waveBytes_ / sampleBytes * sampleBytes);
        uint8_t header[44];
        WaveHeader(header, source_.rate, source_.channels, source_.bits, dataBytes);
        if (std::fseek(wave_->file(), 0, SEEK_SET) != 0 || !WriteBytes(wave_->file(), header, sizeof header)) {
            *error = wave_->WriteFault();
            return false;
        }
        // The driver commits the picture file, but it does not know of this one. The real header
        // has to be in place first, and the note is set only once the commit has succeeded.
        if (!wave_->Commit(error)) return false;
        note_ = "track " + std::to_string(source_.track) + " written to " + wavePath_ + "\n";
        return true;
    }

    std::string Note() const override { return note_; }

private:
    const ExportOptions& options_;
    StagedOutput& out_;
    ExportSource source_;
    std::vector<uint8_t> frame_;
    YuvPlanes planes_{};
    uint8_t palette_[768] = {};
    YuvPalette yuv_{};
    std::unique_ptr<StagedOutput> wave_;
    std::string wavePath_, note_;
    uint64_t waveBytes_ = 0;
};

}  // namespace

std::unique_ptr<Exporter> MakeY4mExporter(const ExportOptions& options, StagedOutput& out) {
    return std::make_unique<Y4mExporter>(options, out);
}
