/*
 * Assembles Quorbel container files in memory and puts them on disk for the tests to open. Small
 * helpers make byte vectors for words, chunks and patterned data, and tests join these into frame
 * records. Build lays out header, tables, tree block and records from the struct's fields, and
 * WriteTemporary stores the bytes under a name of their own.
 */
#include "container/file_builder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#define QUORB_TEST_PID _getpid()
#else
#include <unistd.h>
#define QUORB_TEST_PID getpid()
#endif

namespace testfile {

// Shifting fixes the order as low byte first whatever the host: 0x01020304 is written as 04 03 02
// 01.
void PutWord(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes PaletteChunk(const Bytes& commands) {
    // The length byte is reserved first so that it counts towards the padding: six command bytes
    // make 7, padded to 8, and the byte becomes 2.
    Bytes chunk(1, 0);
    chunk.insert(chunk.end(), commands.begin(), commands.end());
    while (chunk.size() % 4) chunk.push_back(0);
    chunk[0] = static_cast<uint8_t>(chunk.size() / 4);
    return chunk;
}

Bytes AudioChunk(const Bytes& payload) {
    Bytes chunk;
    // The length includes its own word, so 36 payload bytes give 40.
    PutWord(chunk, static_cast<uint32_t>(payload.size() + 4));
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
}

Bytes CompressedAudioChunk(uint32_t decodedSize, const Bytes& payload) {
    Bytes chunk;
    // Both leading words count: 17620 payload bytes give 17628.
    PutWord(chunk, static_cast<uint32_t>(payload.size() + 8));
    PutWord(chunk, decodedSize);
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
}

Bytes Pattern(uint32_t count, uint8_t seed) {
    Bytes bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

Frame VideoFrame(uint32_t size, uint8_t seed) { return Frame{0, Pattern(size, seed)}; }

uint32_t QuorbFile::FrameCount() const {
    if (FramesField) return FramesField;
    // The ring frame has a table entry but is not counted, so 32 entries with bit 0 set give 31.
    return static_cast<uint32_t>(Frames.size()) - (Flags & 1);
}

uint32_t QuorbFile::HeaderAndTables() const {
    // Each entry takes a four-byte size and a one-byte type; HolderOffset is not included.
    return QUORB_HEADER_SIZE + 5 * static_cast<uint32_t>(Frames.size()) + static_cast<uint32_t>(TreeBlock.size());
}

Bytes QuorbFile::Build() const {
    Bytes out(HolderOffset, 0xEE);
    PutWord(out, QUORB_MAGIC);
    PutWord(out, Width);
    PutWord(out, Height);
    PutWord(out, FrameCount());
    PutWord(out, static_cast<uint32_t>(FrameRate));
    PutWord(out, Flags);
    for (uint32_t size : AudioSize) PutWord(out, size);
    PutWord(out, static_cast<uint32_t>(TreeBlock.size()));
    for (uint32_t size : TreeSize) PutWord(out, size);
    for (uint32_t rate : AudioRate) PutWord(out, rate);
    PutWord(out, 0);
    // The tables are two separate arrays, all sizes before all types, so one joined loop would
    // break the layout.
    for (const Frame& frame : Frames) PutWord(out, static_cast<uint32_t>(frame.Record.size()));
    for (const Frame& frame : Frames) out.push_back(frame.Type);
    out.insert(out.end(), TreeBlock.begin(), TreeBlock.end());
    for (const Frame& frame : Frames) out.insert(out.end(), frame.Record.begin(), frame.Record.end());
    return out;
}

std::string WriteTemporary(const Bytes& bytes, const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!dir) dir = std::getenv("TEMP");
#endif
    static int serial = 0;
    std::string clean = name;
    for (char& c : clean)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // The process id separates parallel runs and the serial separates calls within one run.
    std::string path = std::string(dir ? dir : "/tmp") + "/quorb_container_" + clean + "_" +
                       std::to_string(QUORB_TEST_PID) + "_" +
                       std::to_string(++serial) + ".qrb";
    FILE* out = std::fopen(path.c_str(), "wb");
    // An empty path tells the caller that the file could not be created.
    if (!out) return {};
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return path;
}

}  // namespace testfile
