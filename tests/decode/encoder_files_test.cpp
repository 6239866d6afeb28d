/*
 * Opens each .seed file of the corpus directory and drives it frame by frame through decode and
 * advance. One test measures how many bits a decode takes from its chunk, the other compares the
 * allocation counter before and after the playing loop. The destination has to be set between open
 * and the first decode, and each pass closes its own handle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "container/container.h"
#include "platform/aligned_memory.h"
#include "decode/frame_step.h"
#include "decode/video_frame.h"
#include "frame_fixture.h"

namespace {

std::vector<std::filesystem::path> SeedFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(QUORB_DECODE_CORPUS))
        if (entry.path().extension() == ".seed") files.push_back(entry.path());
    return files;
}

// Files our encoder wrote (the fuzzing seeds): every frame decodes to its
// last block with the chunk's bits, ending in the chunk's last 32-bit word.
TEST(EncoderFiles, EveryFrameUsesItsChunkExactly) {
    std::vector<std::filesystem::path> files = SeedFiles();
    ASSERT_FALSE(files.empty());
    uint32_t framesChecked = 0;
    for (const auto& path : files) {
        // The chunk is read straight from the handle's record, whose end is also the chunk's end,
        // so its size has to be worked out again after each advance.
        Quorb* handle = QuorbOpen(path.string().c_str(), QUORB_OPEN_PRELOAD, 0);
        ASSERT_NE(handle, nullptr) << path;
        std::vector<uint8_t> buffer(size_t(handle->Width) * handle->Height);
        QuorbSetDestination(handle, 0, 0, int32_t(handle->Width), int32_t(handle->Height), buffer.data(), 0);
        for (uint32_t frame = 0; frame < handle->Frames; ++frame) {
            uint32_t chunkBytes = uint32_t(handle->Record + handle->RecordSize - handle->VideoChunk);
            for (FrameBitReader variant : {FrameBitReader::Plain, FrameBitReader::Wide}) {
                uint64_t bits = DecodeVideoFrameWith(variant, handle->VideoChunk, chunkBytes, handle->VideoTreesBlock,
                                                     handle->Destination);
                EXPECT_LE(bits, uint64_t(chunkBytes) * 8) << path << " frame " << frame;
                // Together the two limits pin the end to the last word: for a chunk of 100 bytes,
                // 768 bits used is too few, 769 to 800 pass and 801 is too many.
                EXPECT_GT(bits + 32, uint64_t(chunkBytes) * 8) << path << " frame " << frame;
            }
            ++framesChecked;
            QuorbAdvance(handle);
        }
        QuorbClose(handle);
    }
    // Keeps a corpus of files with hardly any frames from passing without testing much.
    EXPECT_GE(framesChecked, 15u);
}

// Once a handle has its destination, playing a file through, palettes,
// 16-bit colour tables and wraps included, takes no memory at all.
TEST(EncoderFiles, DecodingEveryFrameAllocatesNothing) {
    for (const auto& path : SeedFiles()) {
        for (uint32_t flags : {0u, QUORB_DEST_RGB15, QUORB_DEST_RGB16 | QUORB_DEST_BOTTOM_UP}) {
            Quorb* handle = QuorbOpen(path.string().c_str(), QUORB_OPEN_PRELOAD, 0);
            ASSERT_NE(handle, nullptr) << path;
            std::vector<uint16_t> buffer(size_t(handle->Width) * handle->Height);
            QuorbSetDestination(handle, 0, 0, int32_t(handle->Width) * ((flags & QUORB_DEST_RGB15) ? 2 : 1), int32_t(handle->Height),
                                buffer.data(), flags);
            ASSERT_NE(handle->Destination, nullptr);
            // Read after the destination is set, so memory taken by opening and by the destination
            // itself is not counted.
            uint64_t before = AllocationsAsked();
            for (uint32_t frame = 0; frame <= handle->Frames; ++frame) {  // one past the end: the wrap
                DecodeHandleVideo(handle);
                QuorbAdvance(handle);
            }
            EXPECT_EQ(AllocationsAsked(), before) << path << " flags " << std::hex << flags;
            QuorbClose(handle);
        }
    }
}

}  // namespace
