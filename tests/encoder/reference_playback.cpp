/*
 * Decodes a file record by record with the reference reader and keeps the picture, palette and
 * sound after each step. ReadFile comes first, as CutRecord needs its offsets and the decoders its
 * trees and rates. One pixel buffer and one palette run through all records, because a record may
 * change just part of them.
 */
#include "reference_playback.h"

namespace reference {
namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Results are appended to the playback's lists, so pass a fresh one.
bool Play(const std::vector<uint8_t>& bytes, uint64_t base, Playback* playback, std::string* error) {
    File& file = playback->file;
    if (!ReadFile(bytes, base, &file, error)) return false;
    // A pixel that no block has written yet still shows 0xEE, as do the edges outside whole
    // blocks.
    std::vector<uint8_t> pixels(size_t(file.width) * file.height, 0xEE);
    std::array<uint8_t, 768> palette{};
    for (uint32_t r = 0; r < file.frameSizes.size(); ++r) {
        Chunks chunks;
        if (!CutRecord(bytes, file, r, &chunks, error)) return false;
        if (file.frameSizes[r] % 4) return Fail(error, "record size not a multiple of 4");
        if (r == 0) palette.fill(0);
        // Offset 0 means no chunk, which can't clash with a real one because the header comes
        // first.
        if (chunks.palette) {
            size_t size = 4 * size_t(bytes[chunks.palette]);
            if (!DecodePalette(bytes.data() + chunks.palette, size, palette, error)) return false;
        }
        for (int t = 0; t < 7; ++t) {
            if (!chunks.audio[t]) continue;
            uint32_t length = bytes[chunks.audio[t]] | (bytes[chunks.audio[t] + 1] << 8) |
                              (bytes[chunks.audio[t] + 2] << 16) | (uint32_t(bytes[chunks.audio[t] + 3]) << 24);
            std::vector<uint8_t> pcm;
            if (!DecodeAudio(bytes.data() + chunks.audio[t], length, file.audioRate[t], &pcm, error)) return false;
            // Records from file.frames on are the ring frame, whose sound is kept apart.
            auto& into = r < file.frames ? playback->pcm[t] : playback->ringPcm[t];
            into.insert(into.end(), pcm.begin(), pcm.end());
        }
        uint64_t bits = 0;
        size_t videoSize = size_t(chunks.end - chunks.video);
        if (!DecodeVideo(bytes.data() + chunks.video, videoSize, file, pixels, &bits, error)) return false;
        // Used bits are rounded up to bytes and fewer than 4 may be left over: 33 bits take 5
        // bytes, so a chunk of 8 passes and one of 12 fails.
        if (videoSize % 4 || videoSize < 4 || (videoSize - (bits + 7) / 8 >= 4 && bits > 0))
            return Fail(error, "video chunk not padded to the next multiple of 4");
        playback->videoBits.push_back(bits);
        playback->pixels.push_back(pixels);
        playback->palettes.push_back(palette);
    }
    return true;
}

bool CoveredAreaEqual(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width,
                      uint32_t height) {
    // The division drops partial blocks: at width 37, columns 0 to 35 are compared, though rows
    // stay 37 bytes apart.
    for (uint32_t y = 0; y < height / 4 * 4; ++y) {
        for (uint32_t x = 0; x < width / 4 * 4; ++x) {
            if (a[size_t(y) * width + x] != b[size_t(y) * width + x]) return false;
        }
    }
    return true;
}

}  // namespace reference
