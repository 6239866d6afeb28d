#include "png_frames.h"

#include <fcntl.h>
#include <libimagequant.h>
#include <unistd.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nearest_colour.h"
#include "tools/encoder/ordered_work.h"
#include "tools/encoder/video_coder.h"

namespace {

// Colours are counted at the 6-bit levels the file stores: 64 x 64 x 64.
constexpr uint32_t kColourCodes = 1u << 18;

// The first reading keeps the true-colour pictures in a temporary file for
// the second, up to this much; frames beyond it are decoded again.
constexpr uint64_t kKeptPictureBytes = uint64_t(2) << 30;

// Each channel's part of a colour code, its stored level in place.
struct ColourCodes {
    std::array<uint32_t, 256> red, green, blue;
    ColourCodes() {
        for (int v = 0; v < 256; ++v) {
            const uint32_t level = quorbenc::NearestLevel(uint8_t(v));
            red[v] = level << 12;
            green[v] = level << 6;
            blue[v] = level;
        }
    }
    uint32_t Of(const uint8_t* pixel) const { return red[pixel[0]] | green[pixel[1]] | blue[pixel[2]]; }
};

// Every fourth pixel's colour, enough to tell one scene from the next.
void Samples(const std::vector<uint8_t>& rgb, std::vector<uint8_t>* samples) {
    samples->resize((rgb.size() + 11) / 12 * 3);
    uint8_t* out = samples->data();
    for (size_t p = 0; p + 2 < rgb.size(); p += 12, out += 3) std::memcpy(out, &rgb[p], 3);
}

// Mean absolute change of the colour channels between two pictures' samples.
double MeanChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint64_t sum = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
    return n ? double(sum) / double(n) : 0.0;
}

// What the first reading learns of a frame.
struct ScanWork {
    uint32_t width = 0, height = 0;
    bool palettised = false;
    quorbenc::Palette palette{};
    std::vector<uint8_t> samples;
    std::vector<uint32_t> colours;  // pairs of a colour code and its count
    bool kept = false;              // the picture waits for the second reading
    bool ok = false;
    std::string error;
};

bool WriteAll(int fd, const uint8_t* bytes, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t done = pwrite(fd, bytes, count, off_t(offset));
        if (done <= 0) return false;
        bytes += done;
        count -= size_t(done);
        offset += uint64_t(done);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* bytes, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t done = pread(fd, bytes, count, off_t(offset));
        if (done <= 0) return false;
        bytes += done;
        count -= size_t(done);
        offset += uint64_t(done);
    }
    return true;
}

// A file under TMPDIR that no name points to: it goes with the process,
// however that ends.
int AnonymousFile(std::string* error) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/quorbenc-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot make a temporary file in " + pattern.substr(0, pattern.rfind('/'));
        return -1;
    }
    unlink(pattern.c_str());
    return fd;
}

// Where the first reading keeps the pictures, while they stay within
// kKeptPictureBytes: in a file for each thread, so that the threads do not
// wait for each other's writes, frame i in file i % files at (i / files)
// times a picture's bytes.
struct KeptPictures {
    const std::vector<int>& fds;
    size_t pictureBytes = 0;  // of a frame of the first one's size
    bool Holds(uint32_t i) const {
        return !fds.empty() && fds[i % fds.size()] >= 0 && (uint64_t(i) + 1) * pictureBytes <= kKeptPictureBytes;
    }
    int Fd(uint32_t i) const { return fds[i % fds.size()]; }
    uint64_t Offset(uint32_t i) const { return uint64_t(i / fds.size()) * pictureBytes; }
};

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds)
        if (fd >= 0) close(fd);
    fds.clear();
}

void ScanFrame(const std::string& path, uint32_t index, const KeptPictures& kept, ScanWork& work) {
    thread_local PngPicture picture;
    work.error.clear();
    work.kept = false;
    work.ok = ReadPng(path, &picture, &work.error);
    work.width = picture.width;
    work.height = picture.height;
    work.palettised = picture.palettised;
    work.palette = picture.palette;
    work.colours.clear();
    work.samples.clear();
    if (!work.ok || picture.palettised) return;
    // A table of counts for each thread, left cleared after every frame.
    thread_local std::vector<uint32_t> tally(kColourCodes, 0);
    static const ColourCodes codes;
    const std::vector<uint8_t>& rgb = picture.rgb;
    // The colours met, in the order met: room for every pixel's, left
    // unwritten (and so out of memory) beyond the colours a picture has.
    thread_local std::unique_ptr<uint32_t[]> found;
    thread_local size_t foundRoom = 0;
    if (foundRoom < rgb.size() / 3) {
        foundRoom = rgb.size() / 3;
        found.reset(new uint32_t[foundRoom]);
    }
    size_t distinct = 0;
    for (size_t p = 0; p < rgb.size(); p += 3) {
        // Written whether new or not, so that no branch waits for the count.
        const uint32_t code = codes.Of(&rgb[p]);
        found[distinct] = code;
        distinct += tally[code]++ == 0;
    }
    work.colours.resize(2 * distinct);
    for (size_t k = 0; k < distinct; ++k) {
        const uint32_t code = found[k];
        work.colours[2 * k] = code;
        work.colours[2 * k + 1] = tally[code];
        tally[code] = 0;
    }
    Samples(rgb, &work.samples);
    // A picture that cannot be kept (a full disk) is simply decoded again.
    work.kept = rgb.size() == kept.pictureBytes && kept.Holds(index) &&
                WriteAll(kept.Fd(index), rgb.data(), rgb.size(), kept.Offset(index));
}

// The colours of one scene, added up as its frames come.
class SceneColours {
public:
    SceneColours() : counts_(kColourCodes, 0) {}
    bool Empty() const { return members_ == 0; }
    void Add(const std::vector<uint32_t>& colours) {
        for (size_t k = 0; k < colours.size(); k += 2) {
            if (counts_[colours[k]] == 0) codes_.push_back(colours[k]);
            counts_[colours[k]] += colours[k + 1];
        }
        ++members_;
    }
    // The quantiser's palette for the scene, its levels as stored; the
    // counts are cleared for the next scene.
    bool Quantise(const EncodeOptions& options, quorbenc::Palette* palette, uint32_t* used) {
        std::sort(codes_.begin(), codes_.end());
        uint64_t most = 1;
        for (uint32_t code : codes_) most = std::max(most, counts_[code]);
        // The quantiser counts in 32 bits; a very long scene is scaled down.
        int shift = 0;
        while ((most >> shift) > 0x7FFFFFFFu) ++shift;
        std::vector<liq_histogram_entry> entries(codes_.size());
        for (size_t k = 0; k < codes_.size(); ++k) {
            const uint32_t code = codes_[k];
            entries[k].color = {quorbenc::LevelToByte(uint8_t(code >> 12)), quorbenc::LevelToByte(uint8_t(code >> 6)),
                                quorbenc::LevelToByte(uint8_t(code)), 255};
            entries[k].count = unsigned(std::max<uint64_t>(1, counts_[code] >> shift));
            counts_[code] = 0;
        }
        codes_.clear();
        members_ = 0;
#ifdef _OPENMP
        // The quantiser's own threads would make its sums, and so the
        // palette, depend on the processor count; the frames are spread
        // over threads of our own instead.
        omp_set_num_threads(1);
#endif
        liq_attr* attr = liq_attr_create();
        liq_histogram* histogram = attr ? liq_histogram_create(attr) : nullptr;
        liq_result* result = nullptr;
        // The file keeps 6 bits of each level, so the quantiser works in those.
        bool ok = histogram && liq_set_max_colors(attr, int(options.colours)) == LIQ_OK &&
                  liq_set_speed(attr, int(options.quantiseSpeed)) == LIQ_OK &&
                  liq_set_min_posterization(attr, 2) == LIQ_OK &&
                  liq_histogram_add_colors(histogram, attr, entries.data(), int(entries.size()), 0) == LIQ_OK &&
                  liq_histogram_quantize(histogram, attr, &result) == LIQ_OK;
        const liq_palette* colours = ok ? liq_get_palette(result) : nullptr;
        ok = colours && colours->count > 0;
        palette->fill(0);
        *used = ok ? std::min(colours->count, 256u) : 0;
        for (uint32_t k = 0; k < *used; ++k) {
            (*palette)[3 * k] = colours->entries[k].r;
            (*palette)[3 * k + 1] = colours->entries[k].g;
            (*palette)[3 * k + 2] = colours->entries[k].b;
        }
        *palette = quorbenc::StoredPalette(*palette);
        if (result) liq_result_destroy(result);
        if (histogram) liq_histogram_destroy(histogram);
        if (attr) liq_attr_destroy(attr);
        return ok;
    }

private:
    std::vector<uint64_t> counts_;
    std::vector<uint32_t> codes_;
    uint32_t members_ = 0;
};

// What the second reading makes of a frame: its indices, written straight
// to the temporary file, and its tree values against the frame before.
struct MapWork {
    std::vector<quorbenc::VideoValue> values;
    uint64_t valuesAt = 0;  // where they went in the values file
    bool ok = false;
    std::string error;
};

// A thread's room for mapping: the picture read, its indices, and the
// nearest-colour search for the palette last used.
struct MapRoom {
    PngPicture picture;
    std::vector<uint8_t> indices, previous;
    NearestColour nearest;
    uint64_t palette = UINT64_MAX;  // the loading and the palette within it
};

// Tells one loading's palettes from another's in a thread's MapRoom.
std::atomic<uint32_t> loadings{0};

}  // namespace

PngFrames::~PngFrames() {
    if (spill_ >= 0) close(spill_);
    if (values_ >= 0) close(values_);
    CloseAll(pictures_);
}

// The size an ordinary PNG file's header gives, without reading the picture.
static bool PngSize(const std::string& path, uint32_t* width, uint32_t* height) {
    uint8_t header[24];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!read || std::memcmp(header + 12, "IHDR", 4) != 0) return false;
    *width = uint32_t(header[16]) << 24 | uint32_t(header[17]) << 16 | uint32_t(header[18]) << 8 | header[19];
    *height = uint32_t(header[20]) << 24 | uint32_t(header[21]) << 16 | uint32_t(header[22]) << 8 | header[23];
    return true;
}

bool PngFrames::Load(const EncodeOptions& options, uint32_t threads, std::string* error) {
    // Each thread holds a picture or two: very large frames get fewer threads.
    constexpr uint64_t kPicturesRoom = uint64_t(256) << 20;
    uint32_t width = 0, height = 0;
    if (!options.pngFiles.empty() && PngSize(options.pngFiles[0], &width, &height) && width && height)
        threads = uint32_t(std::clamp<uint64_t>(kPicturesRoom / (uint64_t(width) * height * 4), 1, threads));
    threads_ = threads;
    pictureBytes_ = size_t(width) * height * 3;
    const bool ok = Scan(options, threads, error) && Map(options, threads, error);
    // The pictures are not needed once mapped.
    CloseAll(pictures_);
    return ok;
}

bool PngFrames::Scan(const EncodeOptions& options, uint32_t threads, std::string* error) {
    const std::vector<std::string>& names = options.pngFiles;
    palettes_.clear();
    colourCounts_.clear();
    fromFile_.clear();
    paletteOf_.assign(names.size(), 0);
    kept_.assign(names.size(), 0);
    // Without room for the pictures every frame is decoded twice, as slowly.
    std::string ignored;
    CloseAll(pictures_);
    for (uint32_t t = 0; t < threads && pictureBytes_ > 0; ++t) pictures_.push_back(AnonymousFile(&ignored));
    const KeptPictures kept{pictures_, pictureBytes_};
    SceneColours scene;
    std::vector<uint8_t> previous;  // the samples of the frame before
    bool lastPalettised = false;
    auto finishScene = [&](size_t index) {
        if (scene.Empty()) return true;
        if (scene.Quantise(options, &palettes_.back(), &colourCounts_.back())) return true;
        *error = names[index] + ": could not reduce the colours to a 256-colour palette";
        return false;
    };
    // The first frame of a scene whose palette is being made.
    size_t sceneStart = 0;
    const bool ok = quorbenc::RunInOrder<ScanWork>(
        threads, uint32_t(names.size()), [&](uint32_t i, ScanWork& work) { ScanFrame(names[i], i, kept, work); },
        [&](uint32_t i, ScanWork& work) {
            if (!work.ok) {
                *error = work.error;
                return false;
            }
            if (i == 0) {
                width_ = work.width;
                height_ = work.height;
            }
            if (work.width != width_ || work.height != height_) {
                *error = names[i] + ": size " + std::to_string(work.width) + "x" +
                         std::to_string(work.height) + " differs from the first frame's " +
                         std::to_string(width_) + "x" + std::to_string(height_);
                return false;
            }
            if (work.width < 4 || work.height < 4) {
                *error = names[i] + ": a frame must be at least 4x4 pixels";
                return false;
            }
            // A palettised frame, a frame of its own palette or a new scene
            // ends the scene of true-colour frames before it.
            const bool ends = !scene.Empty() &&
                              (work.palettised || options.paletteMode == PaletteMode::PerFrame ||
                               (options.paletteMode == PaletteMode::PerScene &&
                                MeanChange(previous, work.samples) > options.sceneThreshold));
            if (ends && !finishScene(sceneStart)) return false;
            if (work.palettised) {
                if (!lastPalettised || palettes_.back() != work.palette) {
                    palettes_.push_back(work.palette);
                    colourCounts_.push_back(256);
                    fromFile_.push_back(1);
                }
                lastPalettised = true;
            } else {
                if (scene.Empty()) {
                    palettes_.emplace_back();
                    colourCounts_.push_back(0);
                    fromFile_.push_back(0);
                    sceneStart = i;
                }
                scene.Add(work.colours);
                std::swap(previous, work.samples);
                lastPalettised = false;
            }
            paletteOf_[i] = uint32_t(palettes_.size() - 1);
            kept_[i] = work.kept;
            return true;
        });
    return ok && finishScene(sceneStart);
}

bool PngFrames::Map(const EncodeOptions& options, uint32_t threads, std::string* error) {
    const std::vector<std::string>& names = options.pngFiles;
    if (spill_ < 0 && (spill_ = AnonymousFile(error)) < 0) return false;
    if (values_ < 0 && (values_ = AnonymousFile(error)) < 0) return false;
    valuesAt_.assign(names.size(), 0);
    valuesCount_.assign(names.size(), 0);
    std::atomic<uint64_t> valuesEnd{0};
    const KeptPictures kept{pictures_, pictureBytes_};
    const size_t size = size_t(width_) * height_;
    const uint64_t loading = uint64_t(loadings++) << 32;
    // Whether each frame is in the file yet (1) or failed (2): a frame's
    // values need the one before it, which an earlier item is making.
    std::vector<uint8_t> written(names.size(), 0);
    std::mutex mutex;
    std::condition_variable changed;
    auto mark = [&](uint32_t i, bool ok) {
        std::lock_guard<std::mutex> lock(mutex);
        written[i] = ok ? 1 : 2;
        changed.notify_all();
    };
    // The threads learn each palette's cubes together. A palette's go once
    // the frame being taken uses a later one: the frames of a palette come
    // one after another, and no later frame goes back to it.
    std::vector<std::unique_ptr<SharedCubes>> cubes(palettes_.size());
    uint32_t firstCubes = 0;
    std::mutex cubesMutex;
    auto cubesOf = [&](uint32_t palette) {
        std::lock_guard<std::mutex> lock(cubesMutex);
        if (!cubes[palette]) cubes[palette] = std::make_unique<SharedCubes>();
        return cubes[palette].get();
    };
    for (quorbenc::WordTreeCounts& counts : counts_) counts = quorbenc::WordTreeCounts{};
    return quorbenc::RunInOrder<MapWork>(
        threads, uint32_t(names.size()),
        [&](uint32_t i, MapWork& work) {
            thread_local MapRoom room;
            work.error.clear();
            const uint32_t palette = paletteOf_[i];
            const bool palettised = fromFile_[palette] != 0;
            if (kept_[i] && pictureBytes_ == 3 * size) {
                room.picture.rgb.resize(3 * size);
                room.picture.width = width_;
                room.picture.height = height_;
                room.picture.palettised = false;
                work.ok = ReadAll(kept.Fd(i), room.picture.rgb.data(), 3 * size, kept.Offset(i));
                if (!work.ok) work.error = "could not read frame " + std::to_string(i) + " back from the temporary file";
            } else {
                work.ok = ReadPng(names[i], &room.picture, &work.error);
            }
            if (!work.ok) return mark(i, false);
            if (room.picture.width != width_ || room.picture.height != height_ ||
                room.picture.palettised != palettised) {
                work.ok = false;
                work.error = names[i] + ": the file changed while it was being read";
                return mark(i, false);
            }
            const uint8_t* indices = room.picture.indices.data();
            if (!palettised) {
                if (room.palette != (loading | palette)) {
                    room.nearest.SetPalette(palettes_[palette], colourCounts_[palette], cubesOf(palette));
                    room.palette = loading | palette;
                }
                room.indices.resize(size);
                if (options.dither)
                    room.nearest.Dither(room.picture.rgb.data(), width_, height_, room.indices.data());
                else
                    room.nearest.Map(room.picture.rgb.data(), size, room.indices.data());
                indices = room.indices.data();
            }
            if (!WriteAll(spill_, indices, size, uint64_t(i) * size)) {
                work.ok = false;
                work.error = "could not write to the temporary file (is the disk full?)";
                return mark(i, false);
            }
            mark(i, true);
            const uint8_t* previous = nullptr;
            if (i > 0) {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return written[i - 1] != 0; });
                // A frame before that failed stops the work there.
                if (written[i - 1] == 2) {
                    work.ok = false;
                    return;
                }
                lock.unlock();
                room.previous.resize(size);
                previous = ReadFrame(i - 1, room.previous.data(), &work.error);
                work.ok = previous != nullptr;
                if (!work.ok) return;
            }
            quorbenc::FrameValues(indices, previous, width_, height_, &work.values);
            const size_t bytes = work.values.size() * sizeof(quorbenc::VideoValue);
            work.valuesAt = valuesEnd.fetch_add(bytes);
            if (!WriteAll(values_, reinterpret_cast<const uint8_t*>(work.values.data()), bytes, work.valuesAt)) {
                work.ok = false;
                work.error = "could not write to the temporary file (is the disk full?)";
            }
        },
        [&](uint32_t i, MapWork& work) {
            if (!work.ok) *error = work.error;
            if (!work.ok) return false;
            {
                std::lock_guard<std::mutex> lock(cubesMutex);
                for (; firstCubes < paletteOf_[i]; ++firstCubes) cubes[firstCubes].reset();
            }
            quorbenc::CountFrameValues(work.values, counts_);
            valuesAt_[i] = work.valuesAt;
            valuesCount_[i] = uint32_t(work.values.size());
            return true;
        });
}

bool PngFrames::CountValues(bool ringFrame, std::array<quorbenc::WordTreeCounts, 4>* counts) const {
    *counts = counts_;
    if (!ringFrame || paletteOf_.empty()) return true;
    // The ring frame: the first frame again, after the last.
    const size_t size = size_t(width_) * height_;
    std::vector<uint8_t> first(size), last(size);
    std::vector<quorbenc::VideoValue> values;
    std::string error;
    if (!ReadFrame(0, first.data(), &error) || !ReadFrame(Frames() - 1, last.data(), &error)) return false;
    quorbenc::FrameValues(first.data(), last.data(), width_, height_, &values);
    quorbenc::CountFrameValues(values, *counts);
    return true;
}

bool PngFrames::KeptValues(uint32_t index, std::vector<quorbenc::VideoValue>* values, std::string* error) const {
    if (values_ < 0 || index >= Frames()) return false;
    values->resize(valuesCount_[index]);
    if (ReadAll(values_, reinterpret_cast<uint8_t*>(values->data()), values->size() * sizeof(quorbenc::VideoValue),
                valuesAt_[index]))
        return true;
    *error = "could not read frame " + std::to_string(index) + "'s values back from the temporary file";
    return false;
}

const uint8_t* PngFrames::ReadFrame(uint32_t index, uint8_t* buffer, std::string* error) const {
    const size_t size = size_t(width_) * height_;
    if (ReadAll(spill_, buffer, size, uint64_t(index) * size)) return buffer;
    *error = "could not read frame " + std::to_string(index) + " back from the temporary file";
    return nullptr;
}

bool LoadPngFrames(const EncodeOptions& options, std::vector<quorbenc::EncoderFrame>* frames, uint32_t* width,
                   uint32_t* height, std::string* error) {
    PngFrames source;
    if (!source.Load(options, WorkerThreads(options), error)) return false;
    *width = source.Width();
    *height = source.Height();
    frames->assign(source.Frames(), quorbenc::EncoderFrame{});
    for (uint32_t i = 0; i < source.Frames(); ++i) {
        quorbenc::EncoderFrame& frame = (*frames)[i];
        frame.pixels.resize(size_t(*width) * *height);
        if (!source.ReadFrame(i, frame.pixels.data(), error)) return false;
        frame.palette = source.FramePalette(i);
    }
    return true;
}
