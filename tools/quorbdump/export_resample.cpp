/*
 * Converts interleaved float sound from one sample rate to another with a table of windowed-sinc
 * filter rows. The constructor works out the rows once, and Push then appends input and lets
 * Produce make the output whose filter span has fully arrived. Finish runs Produce a last time
 * with silence past the end. Positions are integers counted from the start of the sound, so
 * rounding does not build up over a long stream.
 */
#include "export_resample.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPhases = 512;
constexpr int kBaseHalfWidth = 12;

double Sinc(double x) { return x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); }

}  // namespace

Resampler::Resampler(uint32_t inRate, uint32_t outRate, uint32_t channels)
    : inRate_(inRate), outRate_(outRate), channels_(channels) {
    // The cut-off sits a little below the lower of the two Nyquist rates.
    double cutoff = 0.92 * std::min(1.0, double(outRate) / inRate);
    // When the rate goes down the sinc stretches, so the span grows with it: 96000 to 48000 gives
    // 12 / 0.5 = 24 taps a side, while going up keeps 12.
    halfWidth_ = int(std::ceil(kBaseHalfWidth / std::min(1.0, double(outRate) / inRate)));
    table_.resize(size_t(kPhases + 1) * 2 * halfWidth_);
    for (int phase = 0; phase <= kPhases; ++phase) {
        double fraction = double(phase) / kPhases;
        float* row = &table_[size_t(phase) * 2 * halfWidth_];
        double sum = 0;
        for (int k = 0; k < 2 * halfWidth_; ++k) {
            double t = (k - halfWidth_ + 1) - fraction;  // distance from the output instant
            double window = 0.5 + 0.5 * std::cos(M_PI * t / halfWidth_);
            row[k] = float(cutoff * Sinc(cutoff * t) * window);
            sum += row[k];
        }
        // The cut-off, windowed sinc sums to a slightly different value at each phase; left so, a
        // steady level would ripple.
        for (int k = 0; k < 2 * halfWidth_; ++k) row[k] = float(row[k] / sum);  // unity gain at 0 Hz
    }
}

float Resampler::Tap(int64_t index, uint32_t channel) const {
    // The first outputs reach before frame 0 and the last ones past the end; both read silence.
    if (index < inStart_ || index >= inTotal_) return 0.0f;
    return in_[size_t(index - inStart_) * channels_ + channel];
}

void Resampler::Push(const float* samples, size_t frames) {
    if (inRate_ == outRate_) {
        out_.insert(out_.end(), samples, samples + frames * channels_);
        inTotal_ += int64_t(frames);
        produced_ = inTotal_;
        return;
    }
    in_.insert(in_.end(), samples, samples + frames * channels_);
    inTotal_ += int64_t(frames);
    Produce(false);
}

void Resampler::Finish() {
    if (inRate_ != outRate_) Produce(true);
}

void Resampler::Produce(bool finishing) {
    // Rounded up: 100 frames from 44100 to 48000 Hz make 109.
    int64_t total = (inTotal_ * outRate_ + inRate_ - 1) / inRate_;
    for (;; ++produced_) {
        if (finishing && produced_ >= total) break;
        int64_t position = produced_ * int64_t(inRate_);
        int64_t centre = position / outRate_;
        // The furthest tap is centre + halfWidth_, so that frame must have arrived unless the
        // input is over.
        if (!finishing && centre + halfWidth_ >= inTotal_) break;
        // The remainder picks the row: for 44100 to 48000, output 1 has centre 0 and phase 44100 *
        // 512 / 48000 = 470.
        int phase = int((position % outRate_) * kPhases / outRate_);
        const float* row = &table_[size_t(phase) * 2 * halfWidth_];
        for (uint32_t c = 0; c < channels_; ++c) {
            float sum = 0;
            for (int k = 0; k < 2 * halfWidth_; ++k) sum += row[k] * Tap(centre - halfWidth_ + 1 + k, c);
            out_.push_back(sum);
        }
    }
    // Input no later output reaches is let go.
    int64_t keepFrom = produced_ * int64_t(inRate_) / outRate_ - halfWidth_;
    if (keepFrom > inStart_) {
        int64_t drop = std::min<int64_t>(keepFrom - inStart_, int64_t(in_.size() / channels_));
        in_.erase(in_.begin(), in_.begin() + drop * channels_);
        inStart_ += drop;
    }
}
