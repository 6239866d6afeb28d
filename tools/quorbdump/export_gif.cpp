// Animated GIF through giflib: frame 0's palette as the global colour
// table, a local table for frames whose palette differs, each frame cut to
// the area its change map says changed, delays in the GIF's 10 ms steps.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "exporter.h"

namespace {

// Width and height are 16-bit fields in a GIF.
constexpr int kLargestSide = 65535;

// The write callback for giflib, with the stage's FILE as its user data. giflib compares the
// result with count, so a short write is returned as 0 and surfaces as E_GIF_ERR_WRITE_FAILED.
int WriteToStage(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return WriteBytes(file, bytes, size_t(count)) ? count : 0;
}

// Owns a giflib colour table built from 256 RGB triplets. giflib takes its own copy when a table
// is passed to it, so this one can go as soon as the call returns.
struct ColourMap {
    ColorMapObject* map = nullptr;
    explicit ColourMap(const uint8_t* palette) {
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        map = GifMakeMapObject(256, colours);
    }
    ~ColourMap() { GifFreeMapObject(map); }
};

// Centiseconds at a time of the frame clock, rounded to the nearest.
uint64_t Centiseconds(uint64_t frame, uint32_t frameTime) { return (frame * frameTime + 500) / 1000; }

// Half-open: right and bottom lie one past the last pixel, so right - left is the width.
struct Box {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// The smallest box around all changed rectangles after clipping them to the picture. On a 320x200
// frame, x 10, y 10, 20x20 and x -5, y 0, 8x4 give left 0, top 0, right 30, bottom 30. With no
// visible change the result is empty.
Box ChangedBox(const ShownFrame& frame) {
    // Starts inside out, so the first rectangle sets all four sides and an untouched box counts as
    // empty.
    Box box{frame.width, frame.height, 0, 0};
    for (const ChangedRect& r : frame.rects) {
        // Worked out in 64 bits so that position plus size cannot overflow before it is clipped.
        int64_t left = std::max<int64_t>(r.x, 0), top = std::max<int64_t>(r.y, 0);
        int64_t right = std::min<int64_t>(int64_t(r.x) + r.width, frame.width);
        int64_t bottom = std::min<int64_t>(int64_t(r.y) + r.height, frame.height);
        if (right <= left || bottom <= top) continue;
        box.left = std::min(box.left, uint32_t(left));
        box.top = std::min(box.top, uint32_t(top));
        box.right = std::max(box.right, uint32_t(right));
        box.bottom = std::max(box.bottom, uint32_t(bottom));
    }
    return box;
}

// Begin opens the giflib stream, the first Frame writes the screen header because it needs that
// frame's palette, and Finish closes the stream. options and out are held by reference and must
// outlive the exporter.
class GifExporter : public Exporter {
public:
    GifExporter(const ExportOptions& options, StagedOutput& out) : options_(options), out_(out) {}
    ~GifExporter() override {
        // Reached with an open stream only when the export stopped before Finish.
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    bool Begin(const ExportSource& source, std::string* error) override {
        source_ = source;
        if (source.width > kLargestSide || source.height > kLargestSide) {
            *error = "is too large for a GIF (" + std::to_string(source.width) + "x" + std::to_string(source.height) +
                     ")";
            return false;
        }
        int fault = 0;
        gif_ = EGifOpen(out_.file(), WriteToStage, &fault);
        if (!gif_) {
            *error = std::string("giflib: ") + GifErrorString(fault);
            return false;
        }
        // Must precede the screen header, which carries the version; the control and loop
        // extensions belong to GIF89a.
        EGifSetGifVersion(gif_, true);
        if (source.anyTrack) note_ = "GIF holds no sound; the sound is left out\n";
        return true;
    }

    bool Frame(const ShownFrame& frame, std::string* error) override {
        if (frame.shown == 0 && !StartScreen(frame, error)) return false;
        // Pixels already on screen keep the colours they were drawn with, so a palette change
        // means sending the whole picture again, even where no index changed.
        bool newColours = frame.shown == 0 || std::memcmp(frame.palette, shownPalette_, 768) != 0;
        Box box{0, 0, frame.width, frame.height};
        if (!newColours) {
            box = ChangedBox(frame);
            if (box.empty()) box = {0, 0, 1, 1};  // GIF frames hold at least a pixel
        }
        std::memcpy(shownPalette_, frame.palette, 768);

        GraphicsControlBlock control{};
        // Leaves the previous picture standing, which is what allows a frame to carry only its
        // changed box.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        // The difference of two rounded times, not a rounded frame time, so that rounding errors
        // do not add up. With a frame time of 3333 the times are 0, 3, 7 and 10, giving delays of
        // 3, 4 and 3.
        uint64_t delay = Centiseconds(frame.shown + 1, source_.frameTime) - Centiseconds(frame.shown, source_.frameTime);
        // The delay field has 16 bits.
        control.DelayTime = int(std::min<uint64_t>(delay, 65535));
        GifByteType extension[4];
        size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) return Failed(error);

        std::unique_ptr<ColourMap> local;
        // Compared with the global table, not the previous frame's: a palette that returns to
        // frame 0's needs no local table.
        if (std::memcmp(frame.palette, globalPalette_, 768) != 0) local = std::make_unique<ColourMap>(frame.palette);
        uint32_t width = box.right - box.left;
        // giflib drops, without freeing, the copy of the last local table
        // when the next frame has none.
        if (!local && gif_->Image.ColorMap) {
            GifFreeMapObject(gif_->Image.ColorMap);
            gif_->Image.ColorMap = nullptr;
        }
        if (EGifPutImageDesc(gif_, int(box.left), int(box.top), int(width), int(box.bottom - box.top), false,
                             local ? local->map : nullptr) != GIF_OK)
            return Failed(error);
        row_.resize(width);
        for (uint32_t y = box.top; y < box.bottom; ++y) {
            // EGifPutLine takes a writable row, so it gets a copy and the walk's pixels stay
            // untouched.
            std::memcpy(row_.data(), frame.pixels + size_t(y) * frame.width + box.left, width);
            if (EGifPutLine(gif_, row_.data(), int(width)) != GIF_OK) return Failed(error);
        }
        return true;
    }

    // Accepts and drops the samples; returning false would end the walk.
    bool Sound(const uint8_t*, uint32_t, std::string*) override { return true; }

    bool Finish(std::string* error) override {
        int fault = 0;
        GifFileType* gif = gif_;
        // Cleared before closing, whatever the outcome, so that the destructor does not close the
        // stream a second time.
        gif_ = nullptr;
        if (EGifCloseFile(gif, &fault) != GIF_OK) {
            *error = fault == E_GIF_ERR_WRITE_FAILED ? out_.WriteFault() : std::string("giflib: ") + GifErrorString(fault);
            return false;
        }
        return true;
    }

    std::string Note() const override { return note_; }

private:
    bool StartScreen(const ShownFrame& frame, std::string* error) {
        // Kept for the whole export, as Frame decides by it which frames need a local table.
        std::memcpy(globalPalette_, frame.palette, 768);
        ColourMap global(frame.palette);
        if (EGifPutScreenDesc(gif_, int(frame.width), int(frame.height), 8, 0, global.map) != GIF_OK)
            return Failed(error);
        if (!source_.ringFrame && !options_.loop) return true;
        // The application extension browsers read as "loop forever".
        static const GifByteType kLoopForever[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
            EGifPutExtensionBlock(gif_, 3, kLoopForever) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
            return Failed(error);
        return true;
    }

    // A failed write is reported with the system's reason from the stage, other faults with
    // giflib's own text.
    bool Failed(std::string* error) {
        *error = gif_->Error == E_GIF_ERR_WRITE_FAILED ? out_.WriteFault()
                                                       : std::string("giflib: ") + GifErrorString(gif_->Error);
        return false;
    }

    const ExportOptions& options_;
    StagedOutput& out_;
    ExportSource source_;
    GifFileType* gif_ = nullptr;
    uint8_t globalPalette_[768] = {}, shownPalette_[768] = {};
    std::vector<GifPixelType> row_;
    std::string note_;
};

}  // namespace

std::unique_ptr<Exporter> MakeGifExporter(const ExportOptions& options, StagedOutput& out) {
    return std::make_unique<GifExporter>(options, out);
}
