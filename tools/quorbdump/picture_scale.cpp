#include "picture_scale.h"

#include <algorithm>

namespace {

// Source cell s covers [s * outCount, (s + 1) * outCount) and output cell i
// covers [i * count, (i + 1) * count) on a common scale, so every weight is
// a whole number and the weights of one output cell add up to count.
struct Span {
    uint32_t first = 0;
    std::vector<uint64_t> weights;
};

std::vector<Span> Spans(uint32_t count, uint32_t outCount) {
    std::vector<Span> spans(outCount);
    for (uint32_t i = 0; i < outCount; ++i) {
        uint64_t start = uint64_t(i) * count, end = uint64_t(i + 1) * count;
        Span& span = spans[i];
        span.first = uint32_t(start / outCount);
        for (uint64_t s = span.first; s * outCount < end; ++s) {
            uint64_t from = std::max(s * outCount, start), to = std::min((s + 1) * outCount, end);
            span.weights.push_back(to - from);
        }
    }
    return spans;
}

}  // namespace

std::vector<uint8_t> ScaleRgb(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t outWidth,
                              uint32_t outHeight) {
    std::vector<Span> columns = Spans(width, outWidth), rows = Spans(height, outHeight);
    // Across first: each row's sums, weighted by horizontal coverage.
    std::vector<uint64_t> across(size_t(height) * outWidth * 3, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = rgb + size_t(y) * width * 3;
        uint64_t* target = &across[size_t(y) * outWidth * 3];
        for (uint32_t x = 0; x < outWidth; ++x)
            for (size_t k = 0; k < columns[x].weights.size(); ++k)
                for (int c = 0; c < 3; ++c)
                    target[x * 3 + c] += columns[x].weights[k] * source[(columns[x].first + k) * 3 + c];
    }
    std::vector<uint8_t> out(size_t(outWidth) * outHeight * 3);
    const uint64_t total = uint64_t(width) * height;
    for (uint32_t y = 0; y < outHeight; ++y)
        for (uint32_t x = 0; x < outWidth * 3; ++x) {
            uint64_t sum = 0;
            for (size_t k = 0; k < rows[y].weights.size(); ++k)
                sum += rows[y].weights[k] * across[(rows[y].first + k) * size_t(outWidth) * 3 + x];
            out[size_t(y) * outWidth * 3 + x] = uint8_t((sum + total / 2) / total);
        }
    return out;
}

void FitInside(uint32_t width, uint32_t height, uint32_t largest, uint32_t* outWidth, uint32_t* outHeight) {
    bool wide = width >= height;
    uint64_t longer = wide ? width : height, shorter = wide ? height : width;
    uint32_t scaled = uint32_t(std::max<uint64_t>(1, (shorter * largest + longer / 2) / longer));
    *outWidth = wide ? largest : scaled;
    *outHeight = wide ? scaled : largest;
}
