// QuorbOpen: the header, the frame tables and the trees, the frame figures,
// the buffering decision, frame 0 and the sound tracks.
#include <bit>
#include <cstddef>
#include <cstring>

#include "container/container.h"
#include "container/frame_statistics.h"
#include "platform/memory.h"
#include "decode/trees.h"
#include "platform/platform.h"
#include "sound/track_setup.h"

namespace {

constexpr uint32_t kRecordSize = sizeof(Quorb);
// The open reads the file's header straight into the handle's first fields.
static_assert(offsetof(Quorb, Magic) == 0 && offsetof(Quorb, NewPalette) == QUORB_HEADER_SIZE,
              "the header fields of Quorb are the file's 104 bytes");
static_assert(offsetof(Quorb, TreeBlockSize) == 52 && offsetof(Quorb, AudioRate) == 72, "header field offsets");
constexpr uint32_t kBlock = 4096;
constexpr uint32_t kSpareRecordBytes = 8;   // decoders may read a little past a record
constexpr uint32_t kTrackRequests = QUORB_OPEN_TRACK_MASK;
constexpr uint32_t kKeptFlags = 0xFFC01FFFu;  // tracks and scaling are filled in as found
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// 0x11223344 becomes 0x44332211. Little-endian hosts drop both loops that call it, hence
// maybe_unused.
[[maybe_unused]] constexpr uint32_t Swapped(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Has to run before Magic or another header field is looked at.
void HeaderFromLittleEndian(Quorb* handle) {
    if constexpr (std::endian::native != std::endian::little) {
        auto* words = reinterpret_cast<uint32_t*>(handle);
        for (uint32_t i = 0; i < QUORB_HEADER_SIZE / 4; ++i) words[i] = Swapped(words[i]);
    }
}

void TableFromLittleEndian(uint32_t* sizes, uint32_t entries) {
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < entries; ++i) sizes[i] = Swapped(sizes[i]);
    }
}

// Gives back what a failed open had made, in the order ring, trees, tables,
// record, file.
Quorb* FailOpen(Quorb* handle, uint32_t flags) {
    // Blocks not reached yet are still null from the memset in QuorbOpen. RecordBuffer needs no
    // line: it is the last block allocated, and nothing after it leads here.
    AlignedFree(handle->RingBase);
    AlignedFree(handle->VideoTreesBlock);
    AlignedFree(handle->FrameSizes);
    FileHandle file = handle->File;
    if (flags & QUORB_OPEN_CALLER_MEMORY)
        std::memset(handle, 0, kRecordSize);
    else
        AlignedFree(handle);
    if (!(flags & QUORB_OPEN_FILE_HANDLE)) FileClose(file);
    return nullptr;
}

// With QUORB_OPEN_CALLER_MEMORY the source is the block that will become the handle, so the file
// handle is copied out before QuorbOpen zeroes it. Otherwise the pointer's own value is the file
// handle.
FileHandle CallerFile(const void* source, uint32_t flags) {
    if (!(flags & QUORB_OPEN_CALLER_MEMORY)) return reinterpret_cast<FileHandle>(source);
    int32_t value;  // a 32-bit handle in the block's first 4 bytes
    std::memcpy(&value, source, sizeof value);
    return static_cast<FileHandle>(value);
}

// Bytes of the video from its header on, as far as the file holds them.
uint32_t VideoBytes(const Quorb* handle, uint32_t base) {
    // A size of 0 counts as unknown, and the all-ones result lets the length checks through for
    // tables and trees below 4 GiB. A base at or past the end gives 0 bytes, which fails them.
    if (handle->FileBytes == 0) return kUnknownSize;
    return handle->FileBytes > base ? handle->FileBytes - base : 0;
}

// Reads the frame tables: sizes first (so they are aligned), a zero entry
// past the last, then the types.
bool ReadFrameTables(Quorb* handle, uint32_t entries, uint32_t videoBytes) {
    // Five bytes an entry, in 64 bits so that a huge count cannot wrap past the check. For 100
    // entries the block is 504 bytes: sizes at 0, the zero word at 400, types at 404.
    uint64_t tableBytes = 5ull * entries;
    if (QUORB_HEADER_SIZE + tableBytes > videoBytes) {
        DebugLine(videoBytes == kUnknownSize ? "Couldn't allocate track table\r\n"
                                             : "Quorbel file too short for its frame tables\r\n");
        return false;
    }
    uint32_t blockSize = static_cast<uint32_t>(tableBytes) + 4;
    auto* block = static_cast<uint8_t*>(CountedAlloc(handle, blockSize));
    if (!block) {
        DebugLine("Couldn't allocate track table\r\n");
        return false;
    }
    std::memset(block, 0, blockSize);
    handle->FrameSizes = reinterpret_cast<uint32_t*>(block);
    handle->FrameTypes = block + 4ull * entries + 4;
    ReadData(handle, handle->FrameSizes, 4 * entries);
    ReadData(handle, handle->FrameTypes, entries);
    TableFromLittleEndian(handle->FrameSizes, entries);
    // DataStart is not at the frame data yet: BuildTrees adds the tree block and the header's
    // size.
    handle->DataStart += 5 * entries;
    return true;
}

// Every node and leaf of a tree takes at least one bit of the tree block and
// four bytes in memory, plus three recent-value words per tree.
bool TreeSizesPlausible(const Quorb* handle) {
    uint64_t total = 0;
    for (uint32_t size : handle->TreeSize) total += size;
    // A tree block of 1000 bytes has 8000 bits and so allows 32064 bytes of trees in all. This
    // stops a short file from asking for a huge allocation.
    return total <= 32ull * handle->TreeBlockSize + 4 * 16;
}

bool BuildTrees(Quorb* handle, uint32_t entries, uint32_t videoBytes) {
    if (QUORB_HEADER_SIZE + 5ull * entries + handle->TreeBlockSize > videoBytes) {
        DebugLine("Quorbel file too short for its tree block\r\n");
        return false;
    }
    if (!TreeSizesPlausible(handle)) {
        DebugLine("Quorbel file has damaged tree sizes\r\n");
        return false;
    }
    uint64_t treesBytes = static_cast<uint64_t>(VideoTreesFixedSize) + handle->TreeSize[0] + handle->TreeSize[1] +
                          handle->TreeSize[2] + handle->TreeSize[3];
    if (treesBytes >= 0xFFFFFFFFull) return false;
    // The figure counts the block without its second-level tables.
    const uint64_t allocation = VideoTreesAllocation(handle->TreeSize);
    if (allocation == 0) {
        DebugLine("Quorbel file has damaged trees\r\n");
        return false;
    }
    handle->VideoTreesBlock = static_cast<uint8_t*>(
        CountedAlloc(handle, static_cast<uint32_t>(treesBytes), static_cast<uint32_t>(allocation)));
    if (!handle->VideoTreesBlock) return false;

    // Room for one kBlock in front and the tree block rounded up to 4 bytes: 1001 bytes give 4096
    // + 1004 = 5100, raised to 8192.
    uint64_t scratchBytes = (static_cast<uint64_t>(handle->TreeBlockSize) + 4099) & ~3ull;
    if (scratchBytes < 8192) scratchBytes = 8192;
    if (scratchBytes >= 0xFFFFFFFFull) {
        DebugLine("Couldn't allocate input buffer\r\n");
        return false;
    }
    uint32_t scratchSize = static_cast<uint32_t>(scratchBytes);
    auto* scratch = static_cast<uint8_t*>(CountedAlloc(handle, scratchSize));
    if (!scratch) {
        DebugLine("Couldn't allocate input buffer\r\n");
        return false;
    }
    std::memset(scratch, 0, scratchSize);
    // The data goes in one kBlock up, yet QuorbBuildTrees is handed the start of the scratch.
    ReadData(handle, scratch + kBlock, handle->TreeBlockSize);
    bool built = QuorbBuildTrees(scratch, handle->TreeBlockSize, handle->VideoTreesBlock, handle->TreeSize);
    // Freed before the result is looked at, so a failed build does not leak it. The count is taken
    // back by hand; MemoryPeak keeps any rise it caused.
    AlignedFree(scratch);
    handle->MemoryInUse -= scratchSize;
    if (!built) {
        DebugLine("Quorbel file has damaged trees\r\n");
        return false;
    }
    handle->DataStart += handle->TreeBlockSize + QUORB_HEADER_SIZE;
    return true;
}

// Chooses between ring and preload and allocates the buffers. dataBytes is
// how much frame data the file can deliver.
bool SetUpBuffers(Quorb* handle, uint32_t& workingFlags, uint32_t extraBuffer, const FrameStatistics& stats,
                  uint32_t dataBytes) {
    // Sizes in a damaged table can add up to more than the file holds; the smaller figure bounds
    // the buffers.
    uint32_t total = stats.Total < dataBytes ? stats.Total : dataBytes;
    if (!(workingFlags & QUORB_OPEN_PRELOAD)) {
        // With extraBuffer 0 the ring comes out as 8192 bytes. A total of 10000 has four fifths of
        // 8000, which does not exceed it, so the file is preloaded; 20000 gives 16000 and is
        // streamed. The caller sees the choice through workingFlags.
        BufferingChoice choice = ChooseBuffering(extraBuffer, handle->FrameTime, stats.PeakRate, total);
        if (choice.Preload) workingFlags |= QUORB_OPEN_PRELOAD;
        else {
            handle->RecordBufferSize = stats.LargestFrame < dataBytes ? stats.LargestFrame : dataBytes;
            handle->RingSize = choice.RingSize;
            // The allocation runs one kBlock past RingEnd, so a ring of 8192 takes 12288 bytes.
            handle->RingBase = static_cast<uint8_t*>(CountedAlloc(handle, choice.RingSize + kBlock));
            if (!handle->RingBase) return false;
            handle->RingRead = handle->RingWrite = handle->RingBase;
            handle->RingEnd = handle->RingBase + choice.RingSize;
        }
    }
    if (workingFlags & QUORB_OPEN_PRELOAD) handle->RecordBufferSize = total;

    // Preloading holds all frame data in this buffer, streaming has room for the largest record.
    // QuorbOpen has refused totals above 0xFFFFFFFF - 8, so adding the spare bytes cannot wrap.
    uint32_t bufferSize = handle->RecordBufferSize + kSpareRecordBytes;
    handle->RecordBuffer = static_cast<uint8_t*>(CountedAlloc(handle, bufferSize));
    if (!handle->RecordBuffer) {
        DebugLine("Couldn't allocate I/O buffer\r\n");
        return false;
    }
    std::memset(handle->RecordBuffer, 0, bufferSize);
    return true;
}

void ReadFirstRecord(Quorb* handle, uint32_t workingFlags) {
    handle->ReadPosition = handle->DataStart;
    if (workingFlags & QUORB_OPEN_PRELOAD) {
        ReadData(handle, handle->RecordBuffer, handle->RecordBufferSize);
        if (!(workingFlags & QUORB_OPEN_FILE_HANDLE)) FileClose(handle->File);
        // Keeps QuorbClose from closing the file a second time. A caller's handle is dropped here
        // but stays open.
        handle->File = kInvalidFile;
        handle->Record = handle->RecordBuffer;
        return;
    }
    // DataStart 10000 is 1808 into its block, so 2288 bytes are read, up to 12288. The piece is
    // under 4096 bytes and fits the smallest ring of 8192.
    uint32_t misalignment = handle->DataStart % kBlock;
    if (misalignment != 0) {
        // Every later read then starts on a block boundary of the holder file.
        uint32_t got = FileRead(handle->File, handle->RingBase, kBlock - misalignment);
        handle->RingWrite = handle->RingBase + got;
        handle->RingFill = got;
    }
    ReadFrameRecord(handle);
}

// A request replaces both scaling bits from the file's header; without one they stand. Height
// doubles in the handle alone, 240 becoming 480, once the scaling in force is known.
void ApplyHeightScaling(Quorb* handle, uint32_t flags) {
    constexpr uint32_t kScalingBits = QUORB_FLAG_INTERLACE | QUORB_FLAG_DOUBLE;
    switch (flags & QUORB_OPEN_SCALING_MASK) {
        case QUORB_OPEN_SCALING_INTERLACE: handle->Flags = (handle->Flags & ~kScalingBits) | QUORB_FLAG_INTERLACE; break;
        case QUORB_OPEN_SCALING_DOUBLE: handle->Flags = (handle->Flags & ~kScalingBits) | QUORB_FLAG_DOUBLE; break;
        case QUORB_OPEN_SCALING_NONE: handle->Flags &= ~kScalingBits; break;
        default: break;
    }
    uint32_t scaling = handle->Flags & kScalingBits;
    if (scaling == QUORB_FLAG_INTERLACE) handle->OpenFlags |= QUORB_OPEN_SCALING_INTERLACE;
    if (scaling == QUORB_FLAG_DOUBLE) handle->OpenFlags |= QUORB_OPEN_SCALING_DOUBLE;
    if (handle->OpenFlags & QUORB_OPEN_SCALING_MASK) handle->Height *= 2;
}

}  // namespace

// The flags decide what source is: a path, a file handle, or the caller's block holding either
// one, which then becomes the handle itself. The file is read front to back: header, frame tables,
// trees, frame data. Once the handle exists, a failure goes through FailOpen; on success
// QuorbClose gives everything back.
Quorb* QuorbOpen(const void* source, uint32_t flags, uint32_t extraBuffer) {
    if (!source) return nullptr;
    // The 0x1000 makes the value nonzero even when the setting is 0, so the profile is read once.
    // The low 8 bits that switch debug lines on are untouched.
    if (DebugLevel == 0) DebugLevel = static_cast<uint32_t>(ProfileInt("Quorbel", "Debug", 0)) | 0x1000;
    uint32_t start = ClockMilliseconds();

    FileHandle file = kInvalidFile;
    uint32_t base = 0;
    if (flags & QUORB_OPEN_FILE_HANDLE) {
        file = CallerFile(source, flags);
        if (file != kInvalidFile) {
            DebugLineSigned("QuorbOpen - file handle: ", static_cast<int64_t>(file));
            // The video may start inside a larger file, so the current position becomes its base;
            // a failed seek counts as 0.
            uint32_t position = FileSeek(file, 0, SeekFrom::Current);
            base = position == 0xFFFFFFFFu ? 0 : position;
        }
    } else {
        const char* path = static_cast<const char*>(source);
        // A path in the caller's block must end inside the block.
        bool terminated = !(flags & QUORB_OPEN_CALLER_MEMORY) || std::memchr(path, 0, kRecordSize) != nullptr;
        if (terminated) {
            DebugLineText("QuorbOpen - file: ", path);
            file = FileOpenForReading(path);
        }
    }
    if (file == kInvalidFile) {
        DebugLine("Couldn't open the Quorbel file\r\n");
        return nullptr;
    }

    Quorb* handle = (flags & QUORB_OPEN_CALLER_MEMORY) ? static_cast<Quorb*>(const_cast<void*>(source))
                                                      : static_cast<Quorb*>(AlignedAlloc(kRecordSize));
    if (!handle) {
        DebugLine("Couldn't allocate Quorb structure\r\n");
        if (!(flags & QUORB_OPEN_FILE_HANDLE)) FileClose(file);
        return nullptr;
    }
    // A path or file handle in the caller's block is gone from here on. FailOpen depends on the
    // null pointers this leaves.
    std::memset(handle, 0, kRecordSize);
    handle->MemoryInUse = kRecordSize;
    handle->File = file;
    handle->DataStart = base;
    if (flags & QUORB_OPEN_READ_SPEED) handle->ReadSpeed = ReadSpeedSetting;
    handle->FileBytes = FileSize(file);
    uint32_t videoBytes = VideoBytes(handle, base);

    ReadData(handle, handle, QUORB_HEADER_SIZE);
    HeaderFromLittleEndian(handle);
    if (handle->Magic != QUORB_MAGIC) {
        DebugLine("Wasn't a Quorbel file\r\n");
        return FailOpen(handle, flags);
    }

    // An override has to come before the frame time. A rate of 67 gives 6700 and -6667 gives 6667;
    // both make a window of 14 frames.
    if (flags & QUORB_OPEN_FRAME_RATE_OVERRIDE) handle->FrameRate = FrameRateSetting;
    handle->FrameTime = FrameTimeFromRate(handle->FrameRate);
    uint32_t window = WindowLength(handle->FrameTime);

    if (handle->Frames == 0) {
        DebugLine("Quorbel file has no frames\r\n");
        return FailOpen(handle, flags);
    }
    uint32_t entries = FrameTableEntries(handle);
    if (entries == 0) {  // all ones plus the ring frame wraps: more tables than any file holds
        DebugLine("Quorbel file too short for its frame tables\r\n");
        return FailOpen(handle, flags);
    }
    if (!ReadFrameTables(handle, entries, videoBytes)) return FailOpen(handle, flags);
    if (!BuildTrees(handle, entries, videoBytes)) return FailOpen(handle, flags);

    // MeasureFrames sums in 32 bits, so a larger total has to be refused first.
    uint64_t total = 0;
    for (uint32_t i = 0; i < entries; ++i) total += handle->FrameSizes[i];
    if (total > 0xFFFFFFFFull - kSpareRecordBytes) {
        DebugLine("Quorbel file has damaged frame sizes\r\n");
        return FailOpen(handle, flags);
    }
    FrameStatistics stats = MeasureFrames(handle->FrameSizes, entries, window);
    handle->LargestFrame = stats.LargestFrame;
    handle->PeakRate = stats.PeakRate;
    handle->PeakFrame = stats.PeakFrame;
    handle->AverageFrame = stats.AverageFrame;

    uint32_t dataBytes = videoBytes == kUnknownSize
                             ? kUnknownSize
                             : videoBytes - (handle->DataStart - base);  // the tables and trees fit, checked above
    uint32_t workingFlags = flags;
    if (!SetUpBuffers(handle, workingFlags, extraBuffer, stats, dataBytes)) return FailOpen(handle, flags);

    // Record reads look at the preload bit; the track and scaling bits are
    // filled in further down.
    handle->OpenFlags = workingFlags & kKeptFlags;
    ReadFirstRecord(handle, workingFlags);
    // ParseFrameRecord compares this with FrameNumber. Left at 0, it would take frame 0's palette
    // for the one already on screen and not report it as new.
    handle->PaletteFrame = -1;
    ParseFrameRecord(handle);

    handle->MasterTrack = -1;
    OpenSoundTracks(handle, workingFlags & kTrackRequests);
    handle->NextDue = 0xFFFFFFFFu;

    if (flags & QUORB_OPEN_FILL_RING)
        while (BackgroundRead(handle) != 0) {
        }

    ApplyHeightScaling(handle, flags);

    handle->OpenTime = ClockMilliseconds() - start;
    // Background reading done during the open moves into the foreground figures, so the background
    // ones start again from zero. OpenReadTime is taken after the move and includes it.
    handle->ReadTime += handle->BackgroundTime;
    handle->BytesRead += handle->BackgroundBytes;
    handle->BackgroundTime = 0;
    handle->BackgroundBytes = 0;
    handle->OpenReadTime = handle->ReadTime;

    DebugLineUnsigned("QuorbOpen returned: ", reinterpret_cast<uintptr_t>(handle));
    return handle;
}
