// quorbencode: writes Quorbel video files (.Qrb) from palettised frames and
// PCM sound tracks. Plain C++20 with no dependencies, so every build of the
// project (tests of every platform, benchmarks, the quorbenc tool) can make
// files with it.
//
// Making a file in memory:
//
//   quorbenc::EncoderInput input;
//   input.settings.width = 320;
//   input.settings.height = 240;
//   input.settings.frameRate = quorbenc::FrameRateForFramesPerSecond(15);  // -6666
//   for (...) {
//       quorbenc::EncoderFrame frame;
//       frame.pixels.assign(320 * 240, 0);  // palette indices, row by row, top row first
//       frame.palette = ...;                // 256 x (red, green, blue), 8 bits each
//       input.frames.push_back(std::move(frame));
//   }
//   quorbenc::EncoderTrack track;           // optional, up to 7
//   track.format = {22050, 16, 2, true};    // rate, bits, channels, compressed
//   track.pcm = ...;                        // wave-style PCM, interleaved
//   input.tracks.push_back(std::move(track));
//
//   quorbenc::EncodedFile file;
//   std::string error;
//   if (!quorbenc::EncodeFile(input, &file, &error)) { ... error says why ... }
//   // file.bytes is the whole file; file.summary its statistics.
//
// On disk: quorbenc::EncodeToPath(input, "out.Qrb", &summary, &error).
//
// Frames too many to hold: EncodeFrames reads them from a FrameSource (twice
// each, once to count the trees' values and once to code) and writes the
// file to a ByteSink as it goes. settings.threads spreads the frames' coding
// over that many threads; the bytes are the same for any number.
//
// Synthetic material (synthetic.h) makes frames and sound without input
// files: quorbenc::MakeSyntheticMovie("sprites", ...) and friends.
//
// What the file holds:
// - Every frame decodes back to exactly its pixels over the area covered by
//   whole 4 x 4 blocks. The last 1 to 3 columns or lines of a width or
//   height that is not a multiple of 4 are not stored (the player never
//   writes them), so round trips compare only the covered area.
// - Palettes are stored as 6-bit levels (palette_chunk.h); a frame gets a
//   palette chunk when its stored palette differs from the previous frame's,
//   and frame 0 always gets one.
// - Sound: frame 0 carries about a second of each track, later frames one
//   frame's share each (audio_schedule.h). A track shorter than the video is
//   padded with silence; sound beyond the last frame's share is dropped.
//   A file with sound needs a frame rate other than 0.
// - settings.ringFrame adds the ring frame: one more record coding the
//   change from the last frame back to frame 0.
// - settings.holder: bytes placed before the header (a video appended to
//   another file); every offset in the file is relative to the header.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "file_summary.h"
#include "ordered_work.h"
#include "palette_chunk.h"
#include "track_format.h"
#include "word_tree.h"

namespace quorbenc {

struct EncoderFrame {
    std::vector<uint8_t> pixels;  // width x height palette indices
    Palette palette{};
};

struct EncoderTrack {
    TrackFormat format;
    std::vector<uint8_t> pcm;  // 8-bit unsigned or 16-bit signed little-endian, interleaved
};

enum class HeightScaling : uint8_t { None, Interlace, Double };

// Progress of a long encode: `done` of `total` steps (two per record).
using ProgressFunction = void (*)(void* context, uint32_t done, uint32_t total);

struct EncoderSettings {
    uint32_t width = 0;   // at least 4
    uint32_t height = 0;  // stored lines, at least 4
    int32_t frameRate = -6666;  // header FrameRate: ms if > 0, -(hundredths of a ms) if < 0
    HeightScaling scaling = HeightScaling::None;
    bool ringFrame = false;
    uint32_t leadFrames = 0;  // frames' worth of sound in frame 0; 0: one second's frames + 1
    std::vector<uint8_t> holder;
    ProgressFunction progress = nullptr;
    void* progressContext = nullptr;
    uint32_t threads = 1;  // threads coding frames, at most kMaxThreads
};

struct EncoderInput {
    EncoderSettings settings;
    std::vector<EncoderFrame> frames;  // at least one
    std::vector<EncoderTrack> tracks;  // up to 7
};

struct EncodedFile {
    std::vector<uint8_t> bytes;  // holder bytes, then the file (empty from EncodeFrames)
    FileSummary summary;
    std::vector<uint32_t> frameSizes;
    std::vector<uint8_t> frameTypes;
};

constexpr uint32_t kHeaderSize = 104;
constexpr uint32_t kMaxTracks = 7;
constexpr uint32_t kMagic = 0x32425251u;  // "QRB2"
constexpr uint32_t kFlagRingFrame = 0x1, kFlagInterlace = 0x2, kFlagDouble = 0x4;

// False with a message naming the problem when the input cannot be coded.
bool EncodeFile(const EncoderInput& input, EncodedFile* out, std::string* error);

// Frames read on demand, from several threads at once.
struct VideoValue;

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual uint32_t Frames() const = 0;
    // Frame `index`'s width x height indices: the source's own memory, or
    // `buffer` (width x height bytes) filled. Null with a message on failure.
    virtual const uint8_t* ReadFrame(uint32_t index, uint8_t* buffer, std::string* error) const = 0;
    virtual Palette FramePalette(uint32_t index) const = 0;
    // A source that has met every record's values already (the frames and,
    // with ringFrame, the ring frame, each against the frame before it)
    // adds them up into counts and says true, and the counting pass is left
    // out.
    virtual bool CountValues(bool ringFrame, std::array<WordTreeCounts, 4>* counts) const {
        (void)ringFrame;
        (void)counts;
        return false;
    }
    // A source that kept frame `index`'s values against the frame before
    // (the first frame's on their own) fills values and says true, so that
    // coding need not find them again. False with error left empty when it
    // has none, with a message when they could not be read.
    virtual bool KeptValues(uint32_t index, std::vector<VideoValue>* values, std::string* error) const {
        (void)index;
        (void)values;
        (void)error;
        return false;
    }
};

// Where a file goes: its bytes appended in order, and the frame table,
// known only once every frame is coded, written again over its place.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Append(const uint8_t* bytes, size_t count) = 0;
    virtual bool Overwrite(uint64_t offset, const uint8_t* bytes, size_t count) = 0;
};

// The frames and tracks coded into `sink`; out gets everything but bytes.
bool EncodeFrames(const EncoderSettings& settings, const FrameSource& source,
                  const std::vector<EncoderTrack>& tracks, ByteSink& sink, EncodedFile* out, std::string* error);
// The same into a file made at `path` once the frames are counted; a file
// that fails on the way is removed. `opened`, when given, is set just before
// the file is made, for whoever removes it should the process be stopped.
bool EncodeFramesToPath(const EncoderSettings& settings, const FrameSource& source,
                        const std::vector<EncoderTrack>& tracks, const char* path, EncodedFile* out,
                        std::string* error, std::atomic<bool>* opened = nullptr);

// The frames of an EncoderInput, in memory.
class MemoryFrames : public FrameSource {
public:
    explicit MemoryFrames(const std::vector<EncoderFrame>& frames) : frames_(frames) {}
    uint32_t Frames() const override { return uint32_t(frames_.size()); }
    const uint8_t* ReadFrame(uint32_t index, uint8_t*, std::string*) const override {
        return frames_[index].pixels.data();
    }
    Palette FramePalette(uint32_t index) const override { return frames_[index].palette; }

private:
    const std::vector<EncoderFrame>& frames_;
};

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes, std::string* error);

bool EncodeToPath(const EncoderInput& input, const char* path, FileSummary* summary, std::string* error);

}  // namespace quorbenc
