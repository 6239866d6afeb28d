/*
 * Walks a video in its stored order (header, size and type tables, tree block, then the frame
 * records) and describes a fault as text, with an empty string for none. CheckFileLayout compares
 * each part with the file's length before it allocates or reads that part. It hands each record to
 * CheckRecord, which steps over the palette and audio chunks by their lengths. Record faults go to
 * a callback and the walk may go on, while faults of the file itself end it. VideoBase is shared
 * by the reads and must be set before the first one, so checks have to run one at a time.
 */
#include "layout_check.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

#include "platform/byte_order.h"
#include "quorb/quorb.h"
#include "tools/common/regular_file.h"
#include "video_source.h"

namespace {

// A chunk may decode to at most this much sound; more marks a damaged
// length (a real file's largest chunk holds about a second).
constexpr uint32_t kLargestAudioChunk = 64u << 20;
// Frames above this many pixels are not real pictures.
constexpr uint64_t kLargestPicture = 1ull << 27;

std::string Number(uint64_t value) { return std::to_string(value); }

// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Where the video being checked starts in its file.
uint64_t VideoBase = 0;

// Offsets are relative to VideoBase, and a short read counts as failure. A count of 0 succeeds
// without touching buffer, which may be null for an empty record.
bool ReadAt(std::FILE* f, uint64_t offset, void* buffer, size_t count) {
    if (count == 0) return true;
    if (fseeko(f, off_t(VideoBase + offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, count, f) == count;
}

// Keeps two positions, entry in the palette and at in the chunk, and tests at against length
// before reading. Byte 0 holds the chunk's length, so commands start at 1. The walk stops once 256
// entries are accounted for; bytes left after that are accepted.
std::string CheckPalette(const uint8_t* chunk, uint32_t length) {
    uint32_t entry = 0, at = 1;
    while (entry < 256) {
        if (at >= length) return "palette chunk ends after " + Number(entry) + " of 256 entries";
        uint8_t c = chunk[at];
        uint32_t run;
        // A single byte moves on by 1 to 128 entries: 0x83 gives a run of 4.
        if (c & 0x80) {
            run = (c & 0x7Fu) + 1;
            at += 1;
        } else if (c & 0x40) {
            if (at + 2 > length) return "palette chunk ends inside a copy command";
            run = (c & 0x3Fu) + 1;
            // The source range must end by entry 255: command 0x45 has run 6, so a start of 250
            // passes (250 + 6 = 256) and 251 fails.
            if (chunk[at + 1] + run > 256) return "palette copy reads past entry 255";
            at += 2;
        } else {
            if (at + 3 > length) return "palette chunk ends inside a colour";
            // c is itself the first level and already below 64, as both its top bits are clear, so
            // only the other two need the test.
            if (chunk[at + 1] > 63 || chunk[at + 2] > 63) return "palette colour level above 63";
            run = 1;
            at += 3;
        }
        if (entry + run > 256) return "palette run passes entry 255";
        entry += run;
    }
    return {};
}

// The caller must have made sure that length bytes can be read. length includes its own 4-byte
// word; a compressed chunk has a second word with its decoded size, hence the minimum of 8.
std::string CheckAudioChunk(const uint8_t* chunk, uint32_t length, uint32_t rateWord, bool present) {
    bool compressed = (rateWord & QUORB_RATE_COMPRESSED) != 0;
    uint32_t smallest = compressed ? 8 : 4;
    if (length < smallest) return "chunk length " + Number(length) + " is too small";
    if (!present) return {};  // skipped by its length
    uint32_t frameBytes = ((rateWord & QUORB_RATE_16BIT) ? 2 : 1) * ((rateWord & QUORB_RATE_STEREO) ? 2 : 1);
    uint32_t bytes = compressed ? LoadLittleWord(chunk + 4) : length - 4;
    if (bytes > kLargestAudioChunk) return "chunk decodes to " + Number(bytes) + " bytes";
    // A 16-bit stereo sample takes 4 bytes, so 1024 bytes pass as 256 samples and 1026 fail.
    if (bytes % frameBytes != 0)
        return "chunk of " + Number(bytes) + " bytes is not a whole number of " + Number(frameBytes) + "-byte samples";
    // Only a compressed chunk longer than 8 bytes has the byte 8 read below; one that stops after
    // its two words must decode to nothing.
    if (!compressed || length == 8) {
        if (compressed && bytes != 0) return "chunk of " + Number(bytes) + " bytes holds no data";
        return {};
    }
    uint8_t bits = chunk[8];
    if (!(bits & 1)) return bytes != 0 ? "chunk of " + Number(bytes) + " bytes holds no data" : std::string();
    bool stereo = (bits & 2) != 0, sixteen = (bits & 4) != 0;
    if (stereo != ((rateWord & QUORB_RATE_STEREO) != 0) || sixteen != ((rateWord & QUORB_RATE_16BIT) != 0))
        return std::string("chunk is coded as ") + (sixteen ? "16-bit " : "8-bit ") + (stereo ? "stereo" : "mono") +
               ", unlike its track";
    return {};
}

}  // namespace

// Each length is compared with what is left before it is added, so at stays within size and size -
// at cannot wrap. Bit 0 of types announces the palette and bit track + 1 an audio chunk: track 3
// is tested with 2 << 3 = 16.
std::string CheckRecord(const unsigned char* record, unsigned long size, unsigned char types,
                        const unsigned int rateWords[7]) {
    uint32_t at = 0;
    if (types & 1) {
        if (size == 0) return "palette chunk lies outside the record";
        // The first byte counts units of 4 bytes, itself included: 5 means a 20-byte chunk.
        uint32_t length = 4u * record[0];
        if (length == 0) return "palette chunk has length 0";
        if (length > size)
            return "palette chunk of " + Number(length) + " bytes runs past the record's " + Number(size) + " bytes";
        std::string fault = CheckPalette(record, length);
        if (!fault.empty()) return fault;
        at = length;
    }
    for (int track = 0; track < QUORB_TRACKS; ++track) {
        if (!(types & (2u << track))) continue;
        std::string where = "audio chunk of track " + Number(track) + ": ";
        if (size - at < 4) return where + "lies outside the record";
        uint32_t length = LoadLittleWord(record + at);
        if (length > size - at)
            return where + "length " + Number(length) + " runs past the record's " + Number(size) + " bytes";
        uint32_t word = rateWords[track];
        bool present = (word & QUORB_RATE_PRESENT) && (word & QUORB_RATE_MASK) != 0;
        std::string fault = CheckAudioChunk(record + at, length, word, present);
        if (!fault.empty()) return where + fault;
        at += length;
    }
    if (at >= size) return "no room for the video chunk";
    return {};
}

std::string CheckLayout(const std::string& path) {
    std::vector<std::string> faults = LayoutFaults(path, 1);
    return faults.empty() ? std::string() : faults.front();
}

std::vector<std::string> LayoutFaults(const std::string& path, size_t most) {
    std::vector<std::string> faults;
    std::string fault = CheckFileLayout(path, [&](const std::string& recordFault) {
        faults.push_back(recordFault);
        return faults.size() < most;
    });
    // When the callback has stopped the walk, fault is empty. With most at 3, two faulty records
    // and then a file that ends early give three entries.
    if (!fault.empty() && faults.size() < most) faults.push_back(fault);
    return faults;
}

// An empty result means either that the walk passed the last record or that recordFault ended it,
// so the caller must keep the record faults itself.
std::string CheckFileLayout(const std::string& name, const std::function<bool(const std::string&)>& recordFault) {
    VideoSource source;
    std::string unresolved;
    if (!ResolveVideoSource(name, &source, &unresolved)) return unresolved;
    std::string kind = quorbtools::RegularFileFault(source.path);
    if (!kind.empty()) return kind;
    File file(std::fopen(source.path.c_str(), "rb"));
    if (!file) return std::string("cannot open: ") + std::strerror(errno);
    if (fseeko(file.get(), 0, SEEK_END) != 0) return "cannot be read";
    off_t end = ftello(file.get());
    if (end < 0) return "cannot be read";
    // Offsets count from the video's header wherever it lies in its file.
    VideoBase = source.offset;
    // A start beyond the end of the file gives 0 here instead of a wrapped, huge length, and the
    // header test then fails.
    uint64_t fileBytes = uint64_t(end) > VideoBase ? uint64_t(end) - VideoBase : 0;

    uint8_t header[QUORB_HEADER_SIZE];
    if (fileBytes < QUORB_HEADER_SIZE || !ReadAt(file.get(), 0, header, sizeof header))
        return "too short for its header (" + Number(fileBytes) + " bytes)";
    if (LoadLittleWord(header) != QUORB_MAGIC) return "not a Quorbel file (no QRB2 signature)";
    uint32_t width = LoadLittleWord(header + 4), height = LoadLittleWord(header + 8), frames = LoadLittleWord(header + 12);
    uint32_t flags = LoadLittleWord(header + 20), treeBlockSize = LoadLittleWord(header + 52);
    unsigned int rateWords[QUORB_TRACKS];
    for (int t = 0; t < QUORB_TRACKS; ++t) rateWords[t] = LoadLittleWord(header + 72 + 4 * t);
    if (frames == 0) return "has no frames";
    if (width == 0 || height == 0) return "has an empty picture (" + Number(width) + "x" + Number(height) + ")";
    if (uint64_t(width) * height * 2 > kLargestPicture)
        return "has an implausible picture size " + Number(width) + "x" + Number(height);

    uint64_t entries = uint64_t(frames) + (flags & QUORB_FLAG_RING_FRAME);
    // An entry takes a 4-byte size and a type byte, with the sizes stored before the types: for 10
    // entries, table bytes 0 to 39 and 40 to 49. The 64-bit sum cannot wrap for any 32-bit frame
    // count.
    uint64_t tablesEnd = QUORB_HEADER_SIZE + 5 * entries;
    if (tablesEnd > fileBytes)
        return "too short for its frame tables (" + Number(entries) + " entries need " + Number(tablesEnd) +
               " bytes, the file has " + Number(fileBytes) + ")";
    std::vector<uint8_t> tables(size_t(5 * entries));
    if (!ReadAt(file.get(), QUORB_HEADER_SIZE, tables.data(), tables.size())) return "cannot be read";
    uint64_t dataStart = tablesEnd + treeBlockSize;
    if (dataStart > fileBytes)
        return "too short for its tree block (" + Number(treeBlockSize) + " bytes at " + Number(tablesEnd) + ")";

    uint64_t offset = dataStart;
    std::vector<uint8_t> record;
    for (uint64_t i = 0; i < entries; ++i) {
        uint32_t size = LoadLittleWord(&tables[size_t(4 * i)]);
        uint8_t types = tables[size_t(4 * entries + i)];
        std::string name = "frame record " + Number(i);
        // Testing before the resize keeps a damaged size from asking for more memory than the file
        // has bytes.
        if (offset + size > fileBytes)
            return "ends inside " + name + " (it needs bytes up to " + Number(offset + size) + ", the file has " +
                   Number(fileBytes) + ")";
        record.resize(size);
        if (!ReadAt(file.get(), offset, record.data(), size)) return "cannot be read";
        std::string fault = CheckRecord(record.data(), size, types, rateWords);
        if (!fault.empty() && !recordFault(name + ": " + fault)) return {};
        // The table's size, not the chunk lengths, leads to the next record, so records after a
        // faulty one can still be checked.
        offset += size;
    }
    return {};
}
