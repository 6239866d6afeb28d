#include "png_frames.h"

#include <libimagequant.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Mean absolute change of the colour channels between two true-colour
// pictures, from every fourth pixel.
double MeanChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint64_t sum = 0, count = 0;
    for (size_t p = 0; p + 3 < a.size(); p += 16) {
        for (int c = 0; c < 3; ++c) sum += uint64_t(std::abs(int(a[p + c]) - int(b[p + c])));
        count += 3;
    }
    return count ? double(sum) / double(count) : 0.0;
}

// A group of true-colour frames that share one palette. Its pictures go
// into the histogram as they are read and are not kept: once the group is
// complete they are read again, one at a time, to be remapped. So memory
// holds one picture and the histogram, however long a scene is.
class TrueColourGroup {
public:
    TrueColourGroup(const EncodeOptions& options, uint32_t width, uint32_t height)
        : options_(options), width_(width), height_(height) {}
    ~TrueColourGroup() { Reset(); }

    bool Empty() const { return members_.empty(); }

    // Adds the picture of frame `index` (its RGBA is not needed after).
    bool Add(size_t index, const PngPicture& picture, std::string* error) {
        if (members_.empty() && !Start()) return Fail(index, error);
        liq_image* image = liq_image_create_rgba(attr_, picture.rgba.data(), int(width_), int(height_), 0);
        const bool ok = image && liq_histogram_add_image(histogram_, attr_, image) == LIQ_OK;
        if (image) liq_image_destroy(image);
        members_.push_back(index);
        return ok || Fail(index, error);
    }

    // Quantises and remaps every member into its frame. `last` is the
    // picture of the last member, still at hand, so it is not read again.
    // Each frame takes the palette as it stands after its own remapping
    // (libimagequant refines colours while it remaps).
    bool Finish(const std::vector<std::string>& names, PngPicture& last,
                std::vector<quorbenc::EncoderFrame>& frames, std::string* error) {
        liq_result* result = nullptr;
        bool ok = liq_histogram_quantize(histogram_, attr_, &result) == LIQ_OK;
        if (ok) liq_set_dithering_level(result, options_.dither ? 1.0f : 0.0f);
        PngPicture again;
        for (size_t m = 0; ok && m < members_.size(); ++m) {
            const size_t index = members_[m];
            PngPicture* picture = &last;
            if (m + 1 < members_.size()) {
                const bool same = ReadPng(names[index], &again, error) && !again.palettised &&
                                  again.width == width_ && again.height == height_;
                if (!same) {
                    if (error->empty()) *error = names[index] + ": the file changed while it was being read";
                    liq_result_destroy(result);
                    Reset();
                    return false;
                }
                picture = &again;
            }
            liq_image* image = liq_image_create_rgba(attr_, picture->rgba.data(), int(width_), int(height_), 0);
            quorbenc::EncoderFrame& frame = frames[index];
            frame.pixels.assign(size_t(width_) * height_, 0);
            ok = image && liq_write_remapped_image(result, image, frame.pixels.data(), frame.pixels.size()) == LIQ_OK;
            if (image) liq_image_destroy(image);
            const liq_palette* palette = ok ? liq_get_palette(result) : nullptr;
            frame.palette.fill(0);
            for (unsigned k = 0; palette && k < palette->count && k < 256; ++k) {
                frame.palette[3 * k] = palette->entries[k].r;
                frame.palette[3 * k + 1] = palette->entries[k].g;
                frame.palette[3 * k + 2] = palette->entries[k].b;
            }
        }
        if (result) liq_result_destroy(result);
        const size_t first = members_.empty() ? 0 : members_[0];
        Reset();
        return ok || Fail(first, error);
    }

private:
    bool Start() {
        attr_ = liq_attr_create();
        histogram_ = attr_ ? liq_histogram_create(attr_) : nullptr;
        return histogram_ && liq_set_max_colors(attr_, int(options_.colours)) == LIQ_OK &&
               liq_set_speed(attr_, int(options_.quantiseSpeed)) == LIQ_OK;
    }
    void Reset() {
        if (histogram_) liq_histogram_destroy(histogram_);
        if (attr_) liq_attr_destroy(attr_);
        histogram_ = nullptr;
        attr_ = nullptr;
        members_.clear();
    }
    bool Fail(size_t index, std::string* error) {
        *error = options_.pngFiles[index] + ": could not reduce the colours to a 256-colour palette";
        return false;
    }

    const EncodeOptions& options_;
    uint32_t width_, height_;
    liq_attr* attr_ = nullptr;
    liq_histogram* histogram_ = nullptr;
    std::vector<size_t> members_;
};

}  // namespace

bool LoadPngFrames(const EncodeOptions& options, std::vector<quorbenc::EncoderFrame>* frames, uint32_t* width,
                   uint32_t* height, std::string* error) {
    const std::vector<std::string>& names = options.pngFiles;
    frames->assign(names.size(), quorbenc::EncoderFrame{});
    std::unique_ptr<TrueColourGroup> group;
    PngPicture picture, previous;  // the frame just read and the one before
    for (size_t i = 0; i < names.size(); ++i) {
        if (!ReadPng(names[i], &picture, error)) return false;
        if (i == 0) {
            *width = picture.width;
            *height = picture.height;
            group = std::make_unique<TrueColourGroup>(options, picture.width, picture.height);
        }
        if (picture.width != *width || picture.height != *height) {
            *error = names[i] + ": size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                     " differs from the first frame's " + std::to_string(*width) + "x" + std::to_string(*height);
            return false;
        }
        if (picture.width < 4 || picture.height < 4) {
            *error = names[i] + ": a frame must be at least 4x4 pixels";
            return false;
        }
        // A palettised frame, a frame of its own palette or a new scene ends
        // the group of true-colour frames before it.
        const bool ends = !group->Empty() &&
                          (picture.palettised || options.paletteMode == PaletteMode::PerFrame ||
                           (options.paletteMode == PaletteMode::PerScene &&
                            MeanChange(previous.rgba, picture.rgba) > options.sceneThreshold));
        if (ends && !group->Finish(names, previous, *frames, error)) return false;
        if (picture.palettised) {
            (*frames)[i].pixels = std::move(picture.indices);
            (*frames)[i].palette = picture.palette;
            previous = PngPicture{};
            continue;
        }
        if (!group->Add(i, picture, error)) return false;
        std::swap(previous, picture);
    }
    return group->Empty() || group->Finish(names, previous, *frames, error);
}
