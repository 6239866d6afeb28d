// PNG written by hand, where no PNG library is at hand: the image data goes
// into stored (uncompressed) deflate blocks, which every PNG reader takes.
#include <cstdio>
#include <vector>

#include "png_output.h"

namespace {

// Passing an earlier result as crc continues the sum over further data, because the inversion on
// entry undoes the one on return.
uint32_t Crc32(const uint8_t* data, size_t bytes, uint32_t crc = 0) {
    static uint32_t table[256];
    // Entry 0 is 0 even in a finished table, so entry 1, which is not, tells whether the table has
    // been built.
    if (!table[1]) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    crc = ~crc;
    for (size_t i = 0; i < bytes; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// The length counts the data alone, while the checksum covers type and data, which is why start is
// taken after the length. An empty chunk such as IEND still takes 12 bytes.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    // The Adler-32 sums of the uncompressed bytes. Both stay below 65521, so each fits its 16-bit
    // half of the closing word.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    size_t at = 0;
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465, and
    // only the second is flagged as last. Empty input still gets one final block, which the stream
    // needs.
    do {
        size_t piece = raw.size() - at < 65535 ? raw.size() - at : 65535;
        out.push_back(at + piece == raw.size() ? 1 : 0);
        out.push_back(uint8_t(piece));
        out.push_back(uint8_t(piece >> 8));
        // The length is repeated inverted, low byte first: 4465 is 0x1171, stored as 71 11 8E EE.
        out.push_back(uint8_t(~piece));
        out.push_back(uint8_t(~piece >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + piece);
        at += piece;
    } while (at < raw.size());
    PutBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

// Builds the complete PNG in memory and opens the file only then. pitch may exceed rowBytes; the
// bytes between rows are left out.
bool WritePngImage(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                   size_t pitch, const uint8_t* palette, std::string* error) {
    const size_t rowBytes = size_t(width) * (palette ? 1 : 3);
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pixels + y * pitch, pixels + y * pitch + rowBytes);
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, uint8_t(palette ? 3 : 2), 0, 0, 0});
    Chunk(png, "IHDR", header);
    // The palette must hold 768 bytes, and its chunk has to come before the image data.
    if (palette) Chunk(png, "PLTE", std::vector<uint8_t>(palette, palette + 768));
    Chunk(png, "IDAT", StoredZlib(raw));
    Chunk(png, "IEND", {});
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose writes out what is still buffered, so its failure also means an incomplete file.
    if (file && std::fclose(file) != 0) written = false;
    if (!written) *error = "cannot write " + path;
    return written;
}
