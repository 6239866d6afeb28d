// The decoder against libpng and giflib on identical pictures: our
// encoder's synthetic clips (sprites, scroll, noise, cycle) at 320 x 240 and
// 640 x 480, decoded by us from the Quorbel file, by libpng from palettised
// PNG frames as `quorbdump frames` writes them, and by giflib from the same
// frames as one GIF. Reported as ns per pixel of each and as the ratios
// png_over_ours and gif_over_ours, timed in alternating rounds in one run.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/encoded_clip.h"
#include "container/container.h"
#include "decode/video_frame.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

namespace {

using namespace quorbenc;

constexpr uint32_t kFrames = 15;

// One decoded frame with the palette in force at that frame, so a palette that changes during the
// clip still reaches the PNG and GIF writers correctly.
struct Picture {
    std::vector<uint8_t> pixels;   // width x height palette indices
    std::vector<uint8_t> palette;  // 768 bytes
};

// A clip as our decoder sees it: the opened handle (its trees) and every
// frame's video chunk, decoded in order into one 8-bit buffer.
struct Clip {
    uint32_t width = 0, height = 0;
    // Clip has no destructor: Peer closes the handle. It must stay open while DecodeOurs runs,
    // which takes the trees and the destination from it.
    Quorb* handle = nullptr;
    // Copies of the chunks, so that decoding can be repeated after the handle has moved on to
    // other frames.
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> buffer;
    std::vector<Picture> pictures;
    std::vector<std::vector<uint8_t>> pngs;
    std::vector<uint8_t> gif;
};

// Opens the clip, then walks it once, saving each frame's compressed chunk and its decoded
// picture. When opening fails the handle is null, so the caller has nothing to close.
bool OpenClip(SyntheticPicture kind, uint32_t width, uint32_t height, Clip& clip, std::string* error) {
    clip.handle = OpenSyntheticClip(kind, width, height, kFrames, error);
    if (!clip.handle) return false;
    clip.width = width;
    clip.height = height;
    clip.buffer.assign(size_t(width) * height, 0);
    // The handle decodes straight into clip.buffer from here on, so the buffer must not be resized
    // while the handle is in use.
    QuorbSetDestination(clip.handle, 0, 0, int32_t(width), int32_t(height), clip.buffer.data(), 0);
    for (uint32_t f = 0; f < clip.handle->Frames; ++f) {
        const uint8_t* chunk = clip.handle->VideoChunk;
        // The video chunk runs to the end of the record: if it starts 200 bytes into a record of
        // 1000, it is 800 bytes long.
        const uint8_t* end = clip.handle->Record + clip.handle->RecordSize;
        clip.chunks.emplace_back(chunk, end);
        DecodeVideoFrame(chunk, uint32_t(end - chunk), clip.handle->VideoTreesBlock, clip.handle->Destination);
        // Copies the buffer, because the next frame is decoded into the same memory. This has to
        // come before QuorbAdvance, while the palette is still this frame's.
        clip.pictures.push_back({clip.buffer, std::vector<uint8_t>(clip.handle->Palette, clip.handle->Palette + 768)});
        QuorbAdvance(clip.handle);
    }
    return true;
}

// Replays the saved chunks in file order, which matters because they all decode into one buffer.
// No file reading or advancing is included in the time.
void DecodeOurs(Clip& clip) {
    for (const auto& chunk : clip.chunks)
        DecodeVideoFrame(chunk.data(), uint32_t(chunk.size()), clip.handle->VideoTreesBlock, clip.handle->Destination);
    benchmark::ClobberMemory();
}

// PNG: 8-bit palettised, no interlace, libpng's default filters and
// compression, as `quorbdump frames` writes them.
std::vector<uint8_t> WritePng(const Picture& picture, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> colours(256);
    // The palette is packed in threes: colour 5 comes from bytes 15, 16 and 17.
    for (int i = 0; i < 256; ++i)
        colours[i] = {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(picture.pixels.data() + size_t(y) * width);
    // libpng reports errors by jumping back here. The vectors are built above this line, so the
    // jump skips no destructor. The empty result then makes ReadPng fail on its first read, and
    // Peer reports the mismatch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read position in borrowed bytes, used by both the PNG and the GIF callbacks. The bytes must
// outlive the reader, and both callbacks keep the position from passing the end.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// Reads the picture into rows; false on any libpng error. Nothing with a
// destructor lives here, since an error leaves through longjmp.
bool ReadPngRows(png_structp png, png_infop info, MemoryReader* reader, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, [](png_structp p, png_bytep data, png_size_t length) {
        auto* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        // png_error doesn't return, so the copy below never runs past the end: with 100 bytes,
        // position 96 and a request for 8, 104 > 100 ends the read.
        if (r->at + length > r->bytes->size()) png_error(p, "short");
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
    });
    png_read_info(png, info);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// One PNG into rows of palette indices.
bool ReadPng(const std::vector<uint8_t>& bytes, uint8_t* pixels, uint32_t width, uint32_t height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&bytes, 0};
    std::vector<png_bytep> rows(height);
    // The rows point into the caller's buffer, which must hold width * height bytes. No libpng
    // transformation is requested, so each pixel stays a one-byte palette index.
    for (uint32_t y = 0; y < height; ++y) rows[y] = pixels + size_t(y) * width;
    const bool read = ReadPngRows(png, info, &reader, rows.data());
    // Reached on failure too, because ReadPngRows catches libpng's jump and returns false.
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

// GIF: every frame a whole image with its own colour map.
std::vector<uint8_t> WriteGif(const Clip& clip) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* g, const GifByteType* data, int length) {
                                    auto* bytes = static_cast<std::vector<uint8_t>*>(g->UserData);
                                    bytes->insert(bytes->end(), data, data + length);
                                    // giflib takes any other count as a failed write.
                                    return length;
                                },
                                &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    // No global colour map is given, so each image below has to bring its own.
    EGifPutScreenDesc(gif, int(clip.width), int(clip.height), 8, 0, nullptr);
    for (const Picture& picture : clip.pictures) {
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        EGifPutImageDesc(gif, 0, 0, int(clip.width), int(clip.height), false, map);
        for (uint32_t y = 0; y < clip.height; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(picture.pixels.data() + size_t(y) * clip.width),
                        int(clip.width));
        // giflib keeps its own copy of the map in the image descriptor, so this one is freed for
        // each frame.
        GifFreeMapObject(map);
    }
    // Closing writes the trailer that ends ReadGif's loop, so it must come before out is returned.
    EGifCloseFile(gif, &error);
    return out;
}

// Every frame of the GIF, line by line into one buffer.
bool ReadGif(const std::vector<uint8_t>& bytes, uint8_t* pixels, uint32_t width) {
    MemoryReader reader{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader,
                                [](GifFileType* g, GifByteType* data, int length) {
                                    auto* r = static_cast<MemoryReader*>(g->UserData);
                                    // Hands over what is left when giflib asks for more: with 10
                                    // bytes remaining, a request for 255 returns 10, and giflib
                                    // sees the short read as an error.
                                    size_t n = std::min<size_t>(size_t(length), r->bytes->size() - r->at);
                                    std::memcpy(data, r->bytes->data() + r->at, n);
                                    r->at += n;
                                    return int(n);
                                },
                                &error);
    if (!gif) return false;
    GifRecordType record;
    bool ok = true;
    do {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            ok = false;
            break;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                ok = false;
                break;
            }
            // Each image overwrites the one before, so after the call the buffer holds the last
            // frame. That is why Peer compares it with the last picture only.
            for (int y = 0; y < gif->Image.Height && ok; ++y)
                ok = DGifGetLine(gif, pixels + size_t(y) * width, gif->Image.Width) != GIF_ERROR;
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* extension;
            // Extensions carry no pixels, but their blocks must be read through to the null that
            // ends them before the next record can be found.
            DGifGetExtension(gif, &code, &extension);
            while (extension) DGifGetExtensionNext(gif, &extension);
        }
    } while (ok && record != TERMINATE_RECORD_TYPE);
    DGifCloseFile(gif, &error);
    return ok;
}

double Seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prepares all three forms of the clip and checks the peers' output before any timing, so encoding
// and comparing cost nothing in the results.
void Peer(benchmark::State& state, SyntheticPicture kind) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    Clip clip;
    std::string error;
    if (!OpenClip(kind, width, height, clip, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (const Picture& picture : clip.pictures) clip.pngs.push_back(WritePng(picture, width, height));
    clip.gif = WriteGif(clip);
    std::vector<uint8_t> peerPixels(size_t(width) * height);

    // The peers must give back exactly our pictures.
    bool same = ReadGif(clip.gif, peerPixels.data(), width) && peerPixels == clip.pictures.back().pixels;
    for (size_t f = 0; same && f < clip.pngs.size(); ++f)
        same = ReadPng(clip.pngs[f], peerPixels.data(), width, height) && peerPixels == clip.pictures[f].pixels;
    if (!same) {
        state.SkipWithError("a peer decoded other pictures");
        QuorbClose(clip.handle);
        return;
    }

    auto ours = [&] { DecodeOurs(clip); };
    auto png = [&] {
        for (const auto& file : clip.pngs) ReadPng(file, peerPixels.data(), width, height);
    };
    auto gif = [&] { ReadGif(clip.gif, peerPixels.data(), width); };
    // Gives the benchmark's own time column, for our decoder alone; the counters come from the
    // rounds below.
    for (auto _ : state) ours();

    // Alternating rounds, the best of each.
    double best[3] = {1e30, 1e30, 1e30};
    // Taking turns spreads a slowdown of the machine over all three decoders, and keeping the
    // lowest time drops rounds that were disturbed.
    for (int round = 0; round < 5; ++round) {
        best[0] = std::min(best[0], Seconds(ours));
        best[1] = std::min(best[1], Seconds(png));
        best[2] = std::min(best[2], Seconds(gif));
    }
    // Pixels of the whole clip, as each timed call decodes all frames: 320 * 240 * 15 = 1,152,000,
    // so a best time of 1.152 ms is 1 ns per pixel.
    const double pixels = double(width) * height * double(clip.chunks.size());
    state.counters["ours_ns_per_pixel"] = best[0] * 1e9 / pixels;
    state.counters["png_ns_per_pixel"] = best[1] * 1e9 / pixels;
    state.counters["gif_ns_per_pixel"] = best[2] * 1e9 / pixels;
    // Above 1 means the peer is slower: 3 ms against our 1.5 ms gives 2.
    state.counters["png_over_ours"] = best[1] / best[0];
    state.counters["gif_over_ours"] = best[2] / best[0];
    QuorbSetDestination(clip.handle, 0, 0, 0, 0, nullptr, 0);
    QuorbClose(clip.handle);
}

void Sprites(benchmark::State& s) { Peer(s, SyntheticPicture::Sprites); }
void Scroll(benchmark::State& s) { Peer(s, SyntheticPicture::Scroll); }
void Noise(benchmark::State& s) { Peer(s, SyntheticPicture::Noise); }
void Cycle(benchmark::State& s) { Peer(s, SyntheticPicture::Cycle); }

BENCHMARK(Sprites)->Args({320, 240})->Args({640, 480});
BENCHMARK(Scroll)->Args({320, 240})->Args({640, 480});
BENCHMARK(Noise)->Args({320, 240})->Args({640, 480});
BENCHMARK(Cycle)->Args({320, 240})->Args({640, 480});

}  // namespace

BENCHMARK_MAIN();
