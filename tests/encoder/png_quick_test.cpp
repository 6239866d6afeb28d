// The quick PNG decoder against libpng on the same files: every filter and
// layout it takes gives libpng's pixels, and whatever it leaves (other
// kinds, damage) libpng still reads or refuses as before.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tools/quorbenc/png_frames.h"
#include "tools/quorbenc/png_quick.h"

namespace {

// One picture for EncodePng to write. The fields with defaults come last, so that a table row can
// stop after the filters.
struct Kind {
    const char* name;
    uint32_t width, height;
    int colourType;  // PNG_COLOR_TYPE_*
    int depth;
    int filters;     // PNG_FILTER_* for the writer to choose among
    bool interlaced = false;
    bool transparentColour = false;  // a tRNS chunk
    size_t idatBytes = 8192;         // the writer's chunk size, so that small ones make many IDATs
};

// Samples per pixel. Grey and palette pictures both fall to the default, one sample.
size_t Channels(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGBA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
    }
}

// Smooth gradients with noise in them, so that the writer picks every
// filter somewhere, and alpha of every kind.
std::vector<uint8_t> EncodePng(const Kind& kind, const std::string& path) {
    // Rows are built as raw bytes, so a 16-bit sample simply takes two of them.
    const size_t bytesPerSample = kind.depth == 16 ? 2 : 1;
    const size_t rowBytes = kind.width * Channels(kind.colourType) * bytesPerSample;
    std::vector<uint8_t> pixels(rowBytes * kind.height);
    // Seeded from the size alone, so a kind gets the same pixels on every run; 37 x 19 seeds with
    // 4866.
    std::mt19937 random(uint32_t(kind.width * 131 + kind.height));
    // Every fourth row gets noise up to 199 and the rows between only up to 8, which makes
    // different filters pay off on different rows.
    for (uint32_t y = 0; y < kind.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            pixels[y * rowBytes + i] = uint8_t(i * 3 + y * 5 + (random() % (y % 4 == 0 ? 200 : 9)));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT_NE needs a function returning void, so the failure is recorded here and the empty
    // result returned by hand.
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // This buffer's size limits the data in one IDAT, so it has to be set before any row is
    // written; 61 spreads a small picture over many chunks.
    png_set_compression_buffer_size(png, kind.idatBytes);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kind.filters);
    png_set_IHDR(png, info, kind.width, kind.height, kind.depth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // All 256 entries are filled because the pixel bytes serve as indices and may take any value.
    std::vector<png_color> greys(256);
    for (int i = 0; i < 256; ++i) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, greys.data(), 256);
    // Green and blue stay 0, so the transparent colour of an RGB file is (40, 0, 0).
    png_color_16 transparent{};
    transparent.red = 40;
    if (kind.transparentColour) png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    // png_write_image takes the whole picture as row pointers and makes the Adam7 passes itself,
    // so interlaced kinds need no loop of their own.
    std::vector<png_bytep> rows(kind.height);
    for (uint32_t y = 0; y < kind.height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    // Read back only after fclose, which flushes the last buffered bytes to the file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when the caller goes on to read it.
void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Appends one chunk: length, four-letter type, data, checksum. The length counts the data alone.
void PutChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    // PNG numbers are big-endian: 13 goes out as 0, 0, 0, 13.
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (24 - 8 * i)));
    };
    word(uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so it starts here and runs for
    // data.size() + 4 bytes.
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    word(libdeflate_crc32(0, file.data() + start, data.size() + 4));
}

// An 8-bit RGB file whose rows (each a filter byte and the pixels) are
// given as they are to be stored.
std::vector<uint8_t> RgbPngOfRows(uint32_t width, uint32_t height, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> file = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    // Width and height are stored in their lowest byte only, so both must stay below 256. The 8
    // and 2 are the bit depth and the RGB colour type.
    std::vector<uint8_t> header = {0, 0, 0, uint8_t(width), 0, 0, 0, uint8_t(height), 8, 2, 0, 0, 0};
    PutChunk(file, "IHDR", header);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    // The bound leaves room for the worst case; the buffer is then cut to the size the compressor
    // returns.
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, rows.size()));
    packed.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    return file;
}

// A temporary directory that lives as long as the object. If it can't be made, path stays empty,
// and the tests assert on that before they write.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and path is taken from
        // the changed one.
        std::string pattern = (std::filesystem::temp_directory_path() / "pngquick-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// What libpng reads of the file, and what quorbenc's reader does.
void ExpectSameAsLibpng(const std::string& path, const char* name) {
    // Both calls read the same path; the false in the second asks for libpng's own reading, which
    // serves as the reference.
    PngPicture ours, theirs;
    std::string ourError, theirError;
    const bool ourOk = ReadPng(path, &ours, &ourError);
    const bool theirOk = ReadPng(path, &theirs, &theirError, false);
    // A failed ASSERT leaves only this helper, so the calling loop still goes on to its next file.
    ASSERT_EQ(ourOk, theirOk) << name << ": " << ourError << " / " << theirError;
    // A file that both refuse passes as long as the error texts agree; there are no pictures to
    // compare then.
    if (!ourOk) {
        EXPECT_EQ(ourError, theirError) << name;
        return;
    }
    EXPECT_EQ(ours.width, theirs.width) << name;
    EXPECT_EQ(ours.height, theirs.height) << name;
    EXPECT_EQ(ours.palettised, theirs.palettised) << name;
    EXPECT_EQ(ours.indices, theirs.indices) << name;
    EXPECT_EQ(ours.rgb, theirs.rgb) << name;
}

TEST(PngQuick, SamePixelsAsLibpngForEveryFilterAndWhatItLeavesReadAsBefore) {
    // The kinds DecodeCommonPng must accept. One column leaves the filters without a left
    // neighbour, one row without a row above.
    const Kind kKinds[] = {
        {"rgb_none", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_NONE},
        {"rgb_sub", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_SUB},
        {"rgb_up", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_UP},
        {"rgb_average", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_AVG},
        {"rgb_paeth", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_PAETH},
        {"rgb_any_many_idat", 64, 48, PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, false, false, 61},
        {"rgb_one_column", 1, 9, PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS},
        {"rgb_one_row", 23, 1, PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS},
        {"rgba_paeth", 29, 13, PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_PAETH},
        {"rgba_average", 29, 13, PNG_COLOR_TYPE_RGBA, 8, PNG_FILTER_AVG},
        {"rgba_any", 30, 17, PNG_COLOR_TYPE_RGBA, 8, PNG_ALL_FILTERS},
    };
    // The kinds DecodeCommonPng must decline, although ReadPng still has to read them just as
    // libpng does.
    const Kind kLeft[] = {
        {"interlaced", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, true},
        {"transparent_colour", 37, 19, PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, false, true},
        {"sixteen_bits", 21, 11, PNG_COLOR_TYPE_RGB, 16, PNG_ALL_FILTERS},
        {"grey", 21, 11, PNG_COLOR_TYPE_GRAY, 8, PNG_ALL_FILTERS},
        {"grey_alpha", 21, 11, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_ALL_FILTERS},
        {"palette", 21, 11, PNG_COLOR_TYPE_PALETTE, 8, PNG_ALL_FILTERS},
    };
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = (folder.path / "frame.png").string();
    for (const Kind& kind : kKinds) {
        std::vector<uint8_t> bytes = EncodePng(kind, path);
        PngPicture picture;
        // Called directly because ReadPng gives the right pixels through libpng too; only this
        // shows that the quick decoder took the file.
        EXPECT_TRUE(DecodeCommonPng(bytes.data(), bytes.size(), &picture)) << kind.name;
        ExpectSameAsLibpng(path, kind.name);
    }
    for (const Kind& kind : kLeft) {
        std::vector<uint8_t> bytes = EncodePng(kind, path);
        PngPicture picture;
        EXPECT_FALSE(DecodeCommonPng(bytes.data(), bytes.size(), &picture)) << kind.name;
        ExpectSameAsLibpng(path, kind.name);
    }
}

TEST(PngQuick, DamageIsLeftToLibpng) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = (folder.path / "frame.png").string();
    const std::vector<uint8_t> good =
        EncodePng({"rgb", 40, 30, PNG_COLOR_TYPE_RGB, 8, PNG_ALL_FILTERS, false, false, 500}, path);
    // Keeps the offsets used below inside the file; the furthest is firstData + 30 = 63 from the
    // start or 40 bytes from the end.
    ASSERT_GT(good.size(), 200u);
    // A chunk's checksum made right again after its data was changed.
    auto resealChunkAt = [](std::vector<uint8_t>& bytes, size_t at) {
        // at is the offset of the chunk's length word. The type follows at + 4, the data at + 8
        // and the checksum at + 8 + length; for IHDR, at 8 with 13 data bytes, that is 29.
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        const uint32_t crc = libdeflate_crc32(0, bytes.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
    };
    // 8 bytes of signature, then IHDR with 4 + 4 + 13 + 4 = 25, so 33.
    const size_t firstData = 8 + 25;  // the first chunk after IHDR
    struct Damage {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    // IEND takes 12 bytes, so this cut also removes the last 28 bytes before it; the next one
    // removes exactly IEND.
    damages.push_back({"cut_short", std::vector<uint8_t>(good.begin(), good.end() - 40)});
    damages.push_back({"no_end", std::vector<uint8_t>(good.begin(), good.end() - 12)});
    damages.push_back({"wrong_checksum", good});
    // Offset 20 is data byte 12, past the length and type. The checksum is left as it was, so it
    // no longer matches.
    damages.back().bytes[firstData + 20] ^= 0x10;
    damages.push_back({"end_checksum_wrong", good});
    // The file's last byte belongs to the checksum of IEND.
    damages.back().bytes.back() ^= 1;
    damages.push_back({"data_changed_checksum_right", good});
    damages.back().bytes[firstData + 30] ^= 0x55;
    // With the checksum right again, the change can only show in the compressed data itself.
    resealChunkAt(damages.back().bytes, firstData);
    // Each row is a filter byte and two RGB pixels. The second row's filter is 5, while PNG
    // defines 0 to 4; chunks and compression are well formed.
    damages.push_back({"unknown_filter", RgbPngOfRows(2, 2, {0, 1, 2, 3, 4, 5, 6, 5, 1, 2, 3, 4, 5, 6})});
    damages.push_back({"huge_size", good});
    // Offset 16 is the top byte of the width, so 40 becomes 0x7F000028, over two thousand million
    // columns. IHDR is resealed so that its checksum is not the reason for refusal.
    damages.back().bytes[16] = 0x7F;
    resealChunkAt(damages.back().bytes, 8);
    for (Damage& damage : damages) {
        Save(path, damage.bytes);
        PngPicture picture;
        // The quick decoder must decline each damaged file; whether the file is then read or
        // refused is for libpng to say.
        EXPECT_FALSE(DecodeCommonPng(damage.bytes.data(), damage.bytes.size(), &picture)) << damage.name;
        ExpectSameAsLibpng(path, damage.name);
    }
}

}  // namespace
