/*
 * Computes test pictures and sound from formulas and packs them into an EncoderInput. Each picture
 * generator returns frames of width * height palette indices, stored row by row, together with a
 * palette per frame; the sound side asks for one signed value per channel and sample frame and
 * turns it into PCM bytes. MakeSyntheticInput runs both and sizes the tracks from the frame time.
 * Randomness comes from a local Random built from the seed, so the order of draws is part of the
 * result: adding, dropping or moving one changes what follows it.
 */
#include "synthetic.h"

#include <algorithm>
#include <cmath>

namespace quorbenc {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Small deterministic generator (xorshift), the same on every platform.
struct Random {
    uint32_t state;
    // The multiply and the offset wrap in 32 bits and spread neighbouring seeds far apart; seed 0
    // starts at 0x9E3779B9.
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {
        // Xorshift maps zero to zero, so a zero state would yield nothing but zeros. A non-zero
        // state never becomes zero later.
        if (!state) state = 1;
    }
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, so the sequence does not advance.
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Keeps the low 8 bits of each level. The entry number i is not checked and must be below 256.
void SetColour(Palette& p, uint32_t i, uint32_t r, uint32_t g, uint32_t b) {
    p[3 * i] = uint8_t(r);
    p[3 * i + 1] = uint8_t(g);
    p[3 * i + 2] = uint8_t(b);
}

// Entries 0-127 a ramp for backgrounds, 128-255 bright sprite colours.
Palette ScenePalette() {
    Palette p{};
    // Runs from (0, 64, 255) at entry 0 to (127, 191, 128) at entry 127.
    for (uint32_t i = 0; i < 128; ++i) SetColour(p, i, i, 64 + i, 255 - i);
    for (uint32_t i = 128; i < 256; ++i) {
        uint32_t k = i - 128;
        // The multipliers are odd, so within each channel the 128 values are all different. Entry
        // 128 is (0, 60, 120) and entry 129 is (37, 151, 173).
        SetColour(p, i, (k * 37) & 255, (k * 91 + 60) & 255, (k * 53 + 120) & 255);
    }
    return p;
}

// Three sine waves, one per channel and out of phase, each making one full turn over the 256
// entries. Entry i with a given shift equals entry i + shift (modulo 256) of the unshifted wheel,
// so raising the shift rotates the colours. The levels stay within 0 to 255, which keeps the casts
// in range.
Palette WheelPalette(uint32_t shift) {
    Palette p{};
    for (uint32_t i = 0; i < 256; ++i) {
        double a = 2 * kPi * double((i + shift) & 255) / 256.0;
        SetColour(p, i, uint32_t(127.5 + 127.5 * std::sin(a)), uint32_t(127.5 + 127.5 * std::sin(a + 2.1)),
                  uint32_t(127.5 + 127.5 * std::sin(a + 4.2)));
    }
    return p;
}

// Uses only indices below 128, which leaves the upper half of the palette to the sprites.
std::vector<uint8_t> SpriteBackground(uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t v;
            if (y < h / 3) {
                // The + 1 in the divisor keeps the result below 64: with h = 240 the last sky row,
                // 79, gives 79 * 64 / 81 = 62.
                v = uint8_t((y * 64) / (h / 3 + 1));  // sky in flat bands
            } else if (((x / 16) + (y / 16)) % 5 == 0) {
                v = uint8_t(64 + ((x * 7 + y * 3) & 63));  // textured tiles
            } else {
                // Tiles are 16 x 16 pixels, and both tile kinds follow diagonals because they
                // depend on the sum of tile column and tile row. These get one flat index from 100
                // to 103.
                v = uint8_t(100 + ((x / 16 + y / 16) & 3));  // plain tiles
            }
            pixels[size_t(y) * w + x] = v;
        }
    }
    return pixels;
}

// x and y are the top left corner, dx and dy the step per frame, and size is both width and
// height. A sprite uses six indices from colour upwards: colour for the body, + 1 for the edge, +
// 2 to + 5 for the spots.
struct Sprite {
    int32_t x, y, dx, dy, size;
    uint8_t colour;
    bool round;
};

void DrawSprite(std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, const Sprite& s) {
    for (int32_t j = 0; j < s.size; ++j) {
        for (int32_t i = 0; i < s.size; ++i) {
            int32_t px = s.x + i, py = s.y + j;
            // A sprite may lie partly outside the picture, so each pixel is clipped on its own.
            if (px < 0 || py < 0 || px >= int32_t(w) || py >= int32_t(h)) continue;
            // Distances from the centre are doubled to stay in integers when the size is even:
            // size 4 gives -3, -1, 1, 3. The squared distance is therefore compared with the
            // squared diameter, not the squared radius. A corner of that sprite has 9 + 9 = 18 >
            // 16 and is left out.
            int32_t cx = 2 * i - s.size + 1, cy = 2 * j - s.size + 1;
            int32_t r2 = cx * cx + cy * cy, limit = s.size * s.size;
            if (s.round && r2 > limit) continue;
            bool edge = s.round ? r2 > limit * 6 / 10 : (i == 0 || j == 0 || i == s.size - 1 || j == s.size - 1);
            uint8_t c = edge ? uint8_t(s.colour + 1) : s.colour;
            // Spots are 3 x 3 cells on every fourth diagonal. They move with the sprite because i
            // and j count from its own corner.
            if (!edge && ((i / 3 + j / 3) % 4 == 0)) c = uint8_t(s.colour + 2 + ((i + j) & 3));
            pixels[size_t(py) * w + px] = c;
        }
    }
}

// Sprite positions carry over from frame to frame, and each sprite is drawn before it moves, so
// frame 0 shows the starting positions. Later sprites cover earlier ones.
std::vector<EncoderFrame> SpriteFrames(const SyntheticSettings& s) {
    Random random(s.seed);
    std::vector<uint8_t> background = SpriteBackground(s.width, s.height);
    std::vector<Sprite> sprites;
    // For 320 x 240 the base is 40 and sizes run from 20 to 59. The minimum of 4 keeps tiny
    // pictures from getting sprites of size 0.
    int32_t base = int32_t(std::max<uint32_t>(4, std::min(s.width, s.height) / 6));
    for (int n = 0; n < 6; ++n) {
        Sprite sprite;
        sprite.size = base / 2 + int32_t(random.Below(uint32_t(base)));
        sprite.x = int32_t(random.Below(s.width));
        sprite.y = int32_t(random.Below(s.height));
        sprite.dx = int32_t(random.Below(7)) - 3;
        sprite.dy = int32_t(random.Below(5)) - 2;
        // Horizontal speed is drawn from -3 to 3; replacing 0 keeps every sprite moving even when
        // dy is 0.
        if (sprite.dx == 0) sprite.dx = 1;
        // Start colours are 16 apart, from 128 to 208, so the six indices of one sprite never
        // overlap those of another or pass 255.
        sprite.colour = uint8_t(128 + 16 * n);
        sprite.round = n % 2 == 0;
        sprites.push_back(sprite);
    }
    Palette palette = ScenePalette();
    std::vector<EncoderFrame> frames(s.frames);
    for (uint32_t f = 0; f < s.frames; ++f) {
        frames[f].pixels = background;
        frames[f].palette = palette;
        for (Sprite& sprite : sprites) {
            DrawSprite(frames[f].pixels, s.width, s.height, sprite);
            sprite.x += sprite.dx;
            sprite.y += sprite.dy;
            if (sprite.x < -sprite.size / 2 || sprite.x > int32_t(s.width) - sprite.size / 2) sprite.dx = -sprite.dx;
            if (sprite.y < -sprite.size / 2 || sprite.y > int32_t(s.height) - sprite.size / 2) sprite.dy = -sprite.dy;
        }
    }
    return frames;
}

// The pixels are computed once and copied into every frame; only the palette differs.
std::vector<EncoderFrame> CycleFrames(const SyntheticSettings& s) {
    std::vector<uint8_t> pixels(size_t(s.width) * s.height);
    double cx = s.width / 2.0, cy = s.height / 2.0;
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            double a = std::atan2(y - cy, x - cx);
            // A full turn of the angle spans 256 indices, so the values at -pi and +pi (-128 and
            // 128) meet without a seam after the mask. The radius adds 2 per pixel, which bends
            // the colours into spirals. Negative sums wrap too: -1 becomes 255.
            pixels[size_t(y) * s.width + x] = uint8_t(int(d * 2 + a * 128 / kPi) & 255);
        }
    }
    std::vector<EncoderFrame> frames(s.frames);
    for (uint32_t f = 0; f < s.frames; ++f) {
        frames[f].pixels = pixels;
        // Four entries per frame bring the palette back to its start after 64 frames. The seed
        // only chooses the starting rotation.
        frames[f].palette = WheelPalette(f * 4 + s.seed);
    }
    return frames;
}

std::vector<EncoderFrame> ScrollFrames(const SyntheticSettings& s) {
    std::vector<EncoderFrame> frames(s.frames);
    Palette palette = ScenePalette();
    // The hill line of a frame, once per column: the same for every row.
    std::vector<double> hills(s.width);
    for (uint32_t f = 0; f < s.frames; ++f) {
        frames[f].palette = palette;
        frames[f].pixels.resize(size_t(s.width) * s.height);
        for (uint32_t x = 0; x < s.width; ++x) {
            uint32_t wx = x + 2 * f + s.seed;  // the world moves left 2 pixels a frame
            // The two waves add at most 0.20 either way, so the line stays between 0.35 and 0.75
            // of the height: rows 84 to 180 for a height of 240.
            hills[x] = s.height * (0.55 + 0.15 * std::sin(wx * 0.031) + 0.05 * std::sin(wx * 0.11));
        }
        for (uint32_t y = 0; y < s.height; ++y) {
            for (uint32_t x = 0; x < s.width; ++x) {
                uint32_t wx = x + 2 * f + s.seed;
                double hill = hills[x];
                uint8_t v;
                if (y < hill) {
                    // Sky takes indices 0 to 47 and the ground 64 to 95, so a cloud at 127 differs
                    // from both. Sky bands depend on y alone and stand still, while clouds and
                    // ground use wx and travel with the hills.
                    v = uint8_t((y * 48) / s.height);
                    if (((wx / 40) % 3 == 0) && y > s.height / 8 && y < s.height / 5) v = 127;  // clouds
                } else {
                    v = uint8_t(64 + ((wx / 4 + y / 4) & 31));
                }
                frames[f].pixels[size_t(y) * s.width + x] = v;
            }
        }
    }
    return frames;
}

// One generator runs on through all frames; restarting it per frame would make them identical.
std::vector<EncoderFrame> NoiseFrames(const SyntheticSettings& s) {
    Random random(s.seed);
    std::vector<EncoderFrame> frames(s.frames);
    Palette palette = ScenePalette();
    for (uint32_t f = 0; f < s.frames; ++f) {
        frames[f].palette = palette;
        frames[f].pixels.resize(size_t(s.width) * s.height);
        // The top 7 bits give 0 to 127, the ramp half of the palette.
        for (uint8_t& p : frames[f].pixels) p = uint8_t(random.Next() >> 25);
    }
    return frames;
}

// One signed sample, at most 16000 in size, so it fits 16 bits. Only Noise draws from random, once
// per call, which gives each channel its own noise.
int32_t SoundValue(SyntheticSound sound, uint32_t channel, uint32_t i, uint32_t rate, Random& random) {
    double t = double(i) / rate;
    switch (sound) {
        case SyntheticSound::Tone:
            return int32_t(16000 * std::sin(2 * kPi * (channel ? 660.0 : 440.0) * t));
        case SyntheticSound::Chirp: {
            double period = 3.0, within = std::fmod(t, period);
            double f0 = 100.0, f1 = 5000.0, k = (f1 - f0) / period;
            // The phase is the integral of a frequency rising linearly from f0 to f1, which avoids
            // jumps within a sweep. Halfway, at 1.5 seconds, the frequency is 100 + 4900 / 2 =
            // 2550 Hz.
            double phase = 2 * kPi * (f0 * within + k * within * within / 2);
            return int32_t(14000 * std::sin(phase + channel * 0.5));
        }
        case SyntheticSound::Noise:
            return int32_t(random.Below(24001)) - 12000;
        case SyntheticSound::Silence:
            break;
    }
    return 0;
}

}  // namespace

// Compares with the names SyntheticPictureName returns, so both directions agree. The match is
// case-sensitive, and *picture stays untouched when nothing matches. A new kind must be added to
// this list and to that switch.
bool SyntheticPictureByName(const std::string& name, SyntheticPicture* picture) {
    for (SyntheticPicture p : {SyntheticPicture::Sprites, SyntheticPicture::Cycle, SyntheticPicture::Scroll,
                               SyntheticPicture::Noise}) {
        if (name == SyntheticPictureName(p)) {
            *picture = p;
            return true;
        }
    }
    return false;
}

bool SyntheticSoundByName(const std::string& name, SyntheticSound* sound) {
    for (SyntheticSound s :
         {SyntheticSound::Tone, SyntheticSound::Chirp, SyntheticSound::Noise, SyntheticSound::Silence}) {
        if (name == SyntheticSoundName(s)) {
            *sound = s;
            return true;
        }
    }
    return false;
}

const char* SyntheticPictureName(SyntheticPicture picture) {
    switch (picture) {
        case SyntheticPicture::Sprites: return "sprites";
        case SyntheticPicture::Cycle: return "cycle";
        case SyntheticPicture::Scroll: return "scroll";
        case SyntheticPicture::Noise: return "noise";
    }
    return "";
}

const char* SyntheticSoundName(SyntheticSound sound) {
    switch (sound) {
        case SyntheticSound::Tone: return "tone";
        case SyntheticSound::Chirp: return "chirp";
        case SyntheticSound::Noise: return "noise";
        case SyntheticSound::Silence: return "silence";
    }
    return "";
}

std::vector<EncoderFrame> MakeSyntheticFrames(SyntheticPicture picture, const SyntheticSettings& settings) {
    switch (picture) {
        case SyntheticPicture::Sprites: return SpriteFrames(settings);
        case SyntheticPicture::Cycle: return CycleFrames(settings);
        case SyntheticPicture::Scroll: return ScrollFrames(settings);
        case SyntheticPicture::Noise: return NoiseFrames(settings);
    }
    return {};
}

// Channels are interleaved within each sample frame. Any bits value other than 8 is written as
// 16-bit samples.
std::vector<uint8_t> MakeSyntheticSound(SyntheticSound sound, const TrackFormat& format, uint32_t sampleFrames,
                                        uint32_t seed) {
    Random random(seed);
    std::vector<uint8_t> pcm;
    pcm.reserve(size_t(sampleFrames) * SampleFrameBytes(format));
    for (uint32_t i = 0; i < sampleFrames; ++i) {
        for (uint32_t c = 0; c < format.channels; ++c) {
            int32_t v = SoundValue(sound, c, i, format.rate, random);
            if (format.bits == 8) {
                // Unsigned samples centre on 128: 16000 becomes 128 + 62 = 190 and -16000 becomes
                // 128 - 63 = 65, as the shift rounds down.
                pcm.push_back(uint8_t(128 + (v >> 8)));
            } else {
                pcm.push_back(uint8_t(v & 0xFF));
                pcm.push_back(uint8_t((v >> 8) & 0xFF));
            }
        }
    }
    return pcm;
}

EncoderInput MakeSyntheticInput(SyntheticPicture picture, const SyntheticSettings& settings, int32_t frameRate,
                                SyntheticSound sound, const std::vector<TrackFormat>& tracks) {
    EncoderInput input;
    input.settings.width = settings.width;
    input.settings.height = settings.height;
    input.settings.frameRate = frameRate;
    input.frames = MakeSyntheticFrames(picture, settings);
    uint32_t frameTime = FrameTimeOf(frameRate);
    for (size_t t = 0; t < tracks.size(); ++t) {
        EncoderTrack track;
        track.format = tracks[t];
        // frameTime counts in 1/100000 second. The product is taken in 64 bits because it soon
        // passes 32: 22050 * 6667 * 150 is about 22 billion and gives 220511. The added sample
        // frame covers the fraction the division drops, so the sound does not end before the
        // video.
        uint64_t sampleFrames = uint64_t(tracks[t].rate) * frameTime * settings.frames / 100000 + 1;
        // Each track gets its own seed, so noise differs between tracks of the same format.
        track.pcm = MakeSyntheticSound(sound, tracks[t], uint32_t(sampleFrames), settings.seed + uint32_t(t));
        input.tracks.push_back(std::move(track));
    }
    return input;
}

}  // namespace quorbenc
