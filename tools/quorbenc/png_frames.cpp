#include "png_frames.h"

#include <libimagequant.h>

#include <cmath>
#include <cstdlib>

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

// Reduces a group of true-colour pictures to one palette. Each frame takes
// the palette as it stands after its own remapping (libimagequant refines
// colours while it remaps).
bool QuantiseGroup(std::vector<PngPicture*>& group, const EncodeOptions& options,
                   std::vector<quorbenc::EncoderFrame*>& frames, const std::string& firstName, std::string* error) {
    uint32_t width = group[0]->width, height = group[0]->height;
    liq_attr* attr = liq_attr_create();
    liq_histogram* histogram = liq_histogram_create(attr);
    std::vector<liq_image*> images;
    bool ok = attr && histogram && liq_set_max_colors(attr, int(options.colours)) == LIQ_OK &&
              liq_set_speed(attr, int(options.quantiseSpeed)) == LIQ_OK;
    for (PngPicture* picture : group) {
        if (!ok) break;
        liq_image* image = liq_image_create_rgba(attr, picture->rgba.data(), int(width), int(height), 0);
        ok = image && liq_histogram_add_image(histogram, attr, image) == LIQ_OK;
        if (image) images.push_back(image);
    }
    liq_result* result = nullptr;
    if (ok) ok = liq_histogram_quantize(histogram, attr, &result) == LIQ_OK;
    if (ok) liq_set_dithering_level(result, options.dither ? 1.0f : 0.0f);
    for (size_t i = 0; ok && i < images.size(); ++i) {
        frames[i]->pixels.assign(size_t(width) * height, 0);
        ok = liq_write_remapped_image(result, images[i], frames[i]->pixels.data(), frames[i]->pixels.size()) ==
             LIQ_OK;
        const liq_palette* palette = ok ? liq_get_palette(result) : nullptr;
        frames[i]->palette.fill(0);
        for (unsigned k = 0; palette && k < palette->count && k < 256; ++k) {
            frames[i]->palette[3 * k] = palette->entries[k].r;
            frames[i]->palette[3 * k + 1] = palette->entries[k].g;
            frames[i]->palette[3 * k + 2] = palette->entries[k].b;
        }
    }
    if (result) liq_result_destroy(result);
    for (liq_image* image : images) liq_image_destroy(image);
    if (histogram) liq_histogram_destroy(histogram);
    if (attr) liq_attr_destroy(attr);
    if (!ok) *error = firstName + ": could not reduce the colours to a 256-colour palette";
    for (PngPicture* picture : group) std::vector<uint8_t>().swap(picture->rgba);
    return ok;
}

}  // namespace

bool LoadPngFrames(const EncodeOptions& options, std::vector<quorbenc::EncoderFrame>* frames, uint32_t* width,
                   uint32_t* height, std::string* error) {
    const std::vector<std::string>& names = options.pngFiles;
    std::vector<PngPicture> pictures(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (!ReadPng(names[i], &pictures[i], error)) return false;
        if (pictures[i].width != pictures[0].width || pictures[i].height != pictures[0].height) {
            *error = names[i] + ": size " + std::to_string(pictures[i].width) + "x" +
                     std::to_string(pictures[i].height) + " differs from the first frame's " +
                     std::to_string(pictures[0].width) + "x" + std::to_string(pictures[0].height);
            return false;
        }
        if (pictures[i].width < 4 || pictures[i].height < 4) {
            *error = names[i] + ": a frame must be at least 4x4 pixels";
            return false;
        }
    }
    *width = pictures[0].width;
    *height = pictures[0].height;
    frames->assign(names.size(), quorbenc::EncoderFrame{});

    size_t i = 0;
    while (i < pictures.size()) {
        if (pictures[i].palettised) {
            (*frames)[i].pixels = std::move(pictures[i].indices);
            (*frames)[i].palette = pictures[i].palette;
            ++i;
            continue;
        }
        // A group of true-colour frames sharing a palette.
        size_t end = i + 1;
        while (end < pictures.size() && !pictures[end].palettised) {
            if (options.paletteMode == PaletteMode::PerFrame) break;
            if (options.paletteMode == PaletteMode::PerScene &&
                MeanChange(pictures[end - 1].rgba, pictures[end].rgba) > options.sceneThreshold)
                break;
            ++end;
        }
        std::vector<PngPicture*> group;
        std::vector<quorbenc::EncoderFrame*> groupFrames;
        for (size_t k = i; k < end; ++k) {
            group.push_back(&pictures[k]);
            groupFrames.push_back(&(*frames)[k]);
        }
        if (!QuantiseGroup(group, options, groupFrames, names[i], error)) return false;
        i = end;
    }
    return true;
}
