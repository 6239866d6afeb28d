// Sample-rate conversion for sound going into codecs with a fixed rate:
// windowed-sinc interpolation, streaming, interleaved float samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Resampler {
public:
    Resampler(uint32_t inRate, uint32_t outRate, uint32_t channels);
    void Push(const float* samples, size_t frames);
    // No more input: what is left comes out, the length rounded up to the
    // output rate.
    void Finish();
    // Output so far, interleaved; the caller takes what it uses from the front.
    std::vector<float>& output() { return out_; }

private:
    void Produce(bool finishing);
    float Tap(int64_t index, uint32_t channel) const;

    uint32_t inRate_, outRate_, channels_;
    int halfWidth_;                 // taps on each side of the centre
    std::vector<float> table_;      // kPhases + 1 rows of 2 * halfWidth_ taps
    std::vector<float> in_;         // input from sample frame inStart_ on
    int64_t inStart_ = 0, inTotal_ = 0;
    int64_t produced_ = 0;          // output frames made
    std::vector<float> out_;
};
