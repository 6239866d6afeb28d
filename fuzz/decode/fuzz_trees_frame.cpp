// Tree blocks and video chunks straight from the bytes, without a file
// around them: [tree block size: 2][tree sizes: 4 x 2][output mode: 1]
// [tree block][video chunk]. Builds the trees, decodes the chunk with both
// bit readers into every output form and compares them; the rest also goes
// through the audio chunk decoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/decoder_state.h"
#include "decode/trees.h"
#include "decode/video_frame.h"
#include "sound/audio_chunk.h"

namespace {

uint32_t Load16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kPrefix = 11;
    if (size < kPrefix) return 0;
    uint32_t treeBlockSize = Load16(data);
    uint32_t treeSize[4];
    for (int i = 0; i < 4; ++i) treeSize[i] = Load16(data + 2 + 2 * i) & ~3u;
    const uint8_t mode = data[10];
    if (treeBlockSize > size - kPrefix) treeBlockSize = uint32_t(size - kPrefix);

    std::vector<uint8_t> work(std::max<uint32_t>(8192, (treeBlockSize + 4099) & ~3u));
    std::memcpy(work.data() + 4096, data + kPrefix, treeBlockSize);
    std::vector<uint32_t> trees(VideoTreesAllocation(treeSize) / 4);
    uint8_t* block = reinterpret_cast<uint8_t*>(trees.data());
    if (!QuorbBuildTrees(work.data(), treeBlockSize, block, treeSize)) return 0;

    const uint8_t* chunk = data + kPrefix + treeBlockSize;
    const uint32_t chunkBytes = uint32_t(size - kPrefix - treeBlockSize);
    const std::vector<uint8_t> chunkCopy(chunk, chunk + chunkBytes);  // exact size: reads past it are caught

    const uint32_t width = 4 + (mode & 7) * 9, height = 4 + ((mode >> 3) & 3) * 7;
    const bool sixteen = mode & 0x20, doubled = mode & 0x40, bottomUp = mode & 0x80;
    Quorb handle;
    std::memset(&handle, 0, sizeof handle);
    handle.Width = width;
    handle.Height = doubled ? 2 * height : height;
    handle.OpenFlags = doubled ? QUORB_OPEN_SCALING_DOUBLE : 0;
    const uint32_t pixelBytes = sixteen ? 2 : 1, lines = doubled ? 2 * height : height;
    std::vector<uint8_t> pictures[2];
    uint64_t bits[2];
    for (int variant = 0; variant < 2; ++variant) {
        pictures[variant].assign(size_t(width) * pixelBytes * lines, 0);
        QuorbSetDestination(&handle, 0, 0, int32_t(width * pixelBytes), int32_t(lines), pictures[variant].data(),
                            (sixteen ? QUORB_DEST_RGB16 : 0) | (bottomUp ? QUORB_DEST_BOTTOM_UP : 0));
        if (!handle.Destination) return 0;
        bits[variant] = DecodeVideoFrameWith(variant ? FrameBitReader::Wide : FrameBitReader::Plain,
                                             chunkCopy.data(), chunkBytes, block, handle.Destination);
    }
    QuorbSetDestination(&handle, 0, 0, 0, 0, nullptr, 0);
    if (bits[0] != bits[1] || pictures[0] != pictures[1]) std::abort();

    // The same bytes as an audio chunk whose length word bounds the reads.
    if (chunkBytes >= 8) {
        std::vector<uint8_t> audio(chunkCopy);
        uint32_t length = chunkBytes;
        std::memcpy(audio.data(), &length, 4);
        std::vector<uint8_t> ring(4096), area(8192);
        uint32_t count = AudioChunkBytes(audio.data(), QUORB_RATE_COMPRESSED) % 9000;
        DecodeAudioChunk(audio.data(), count, area.data(), ring.data(), ring.data() + ring.size(),
                         ring.data() + (mode * 16) % 4096);
    }
    return 0;
}
