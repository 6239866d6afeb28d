// PNG frames: palettised PNGs are taken as they are, true-colour ones are
// reduced to 256 colours with libimagequant (one palette per frame, per
// scene or for the whole file).
//
// Every file is decoded once. The first reading finds the scenes, gives
// each scene's colours to the quantiser and keeps the true-colour pictures
// in a temporary file; the second maps every picture to its palette. The
// frames so made wait in another temporary file. Both lie under TMPDIR,
// removed from the folder as soon as they are made, so that memory holds a
// few pictures and one scene's colour counts however long the video is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "tools/encoder/encoder.h"

struct PngPicture {
    uint32_t width = 0, height = 0;
    bool palettised = false;
    std::vector<uint8_t> indices;  // palettised: one byte per pixel
    quorbenc::Palette palette{};
    std::vector<uint8_t> rgb;      // true colour: three bytes per pixel, transparency laid over black
};

// The common frames through DecodeCommonPng unless quick is false, the
// others through libpng.
bool ReadPng(const std::string& path, PngPicture* picture, std::string* error, bool quick = true);

class PngFrames : public quorbenc::FrameSource {
public:
    ~PngFrames() override;
    // Reads and reduces every file on up to `threads` threads (fewer for very
    // large frames); error names the file.
    bool Load(const EncodeOptions& options, uint32_t threads, std::string* error);
    // The threads Load used, as many as coding the frames should use.
    uint32_t Threads() const { return threads_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    uint32_t Frames() const override { return uint32_t(paletteOf_.size()); }
    const uint8_t* ReadFrame(uint32_t index, uint8_t* buffer, std::string* error) const override;
    quorbenc::Palette FramePalette(uint32_t index) const override { return palettes_[paletteOf_[index]]; }
    // The values are counted as the frames are mapped.
    bool CountValues(bool ringFrame, std::array<quorbenc::WordTreeCounts, 4>* counts) const override;
    // And kept as they were counted.
    bool KeptValues(uint32_t index, std::vector<quorbenc::VideoValue>* values, std::string* error) const override;

private:
    bool Scan(const EncodeOptions& options, uint32_t threads, std::string* error);
    bool Map(const EncodeOptions& options, uint32_t threads, std::string* error);

    uint32_t width_ = 0, height_ = 0;
    uint32_t threads_ = 1;
    std::vector<quorbenc::Palette> palettes_;
    std::vector<uint32_t> colourCounts_;  // entries in use per palette
    std::vector<uint8_t> fromFile_;       // per palette: a palettised file's own
    std::vector<uint32_t> paletteOf_;     // per frame
    std::vector<uint8_t> kept_;           // per frame: its picture waits in pictures_
    size_t pictureBytes_ = 0;             // a true-colour picture of the first frame's size
    std::vector<int> pictures_;           // the true-colour pictures while they are mapped
    int spill_ = -1;                      // the mapped frames, one after another
    int values_ = -1;                     // every frame's values, where valuesAt_ says
    std::vector<uint64_t> valuesAt_;      // per frame: its first value's place in values_
    std::vector<uint32_t> valuesCount_;   // and how many
    std::array<quorbenc::WordTreeCounts, 4> counts_;  // every frame's values against the frame before
};

// All frames in memory (for short clips and tests).
bool LoadPngFrames(const EncodeOptions& options, std::vector<quorbenc::EncoderFrame>* frames, uint32_t* width,
                   uint32_t* height, std::string* error);
