#include <cstdio>
#include <cstring>

#include "audio_coder.h"
#include "audio_schedule.h"
#include "encoder.h"
#include "tree_block.h"
#include "video_coder.h"

namespace quorbenc {
namespace {

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool CheckInput(const EncoderInput& input, std::string* error) {
    const EncoderSettings& s = input.settings;
    if (s.width < 4 || s.height < 4)
        return Fail(error, "the frame size must be at least 4 x 4 pixels");
    if (uint64_t(s.width) * s.height > 0x10000000u) return Fail(error, "the frame size is too large");
    if (input.frames.empty()) return Fail(error, "there are no frames");
    for (size_t i = 0; i < input.frames.size(); ++i) {
        if (input.frames[i].pixels.size() != size_t(s.width) * s.height)
            return Fail(error, "frame " + std::to_string(i) + " does not hold width x height pixels");
    }
    if (input.tracks.size() > kMaxTracks) return Fail(error, "a file holds at most 7 sound tracks");
    for (size_t t = 0; t < input.tracks.size(); ++t) {
        if (!ValidTrackFormat(input.tracks[t].format))
            return Fail(error, "sound track " + std::to_string(t) +
                                   " needs a rate of 1 to 16777215 Hz, 8 or 16 bits and 1 or 2 channels");
    }
    if (!input.tracks.empty() && FrameTimeOf(s.frameRate) == 0)
        return Fail(error, "a file with sound needs a frame rate");
    return true;
}

// The frame whose picture record r shows: itself, or frame 0 for the ring frame.
uint32_t ShownFrame(uint32_t record, uint32_t frames) { return record < frames ? record : 0; }

struct Track {
    const EncoderTrack* input;
    AudioSchedule schedule;
    std::vector<uint8_t> pcm;  // padded with silence or cut to the schedule's length
};

std::vector<uint8_t> ScheduledPcm(const EncoderTrack& track, uint32_t totalBytes) {
    std::vector<uint8_t> pcm(totalBytes, SilenceByte(track.format));
    uint32_t frameBytes = SampleFrameBytes(track.format);
    size_t usable = track.pcm.size() / frameBytes * frameBytes;
    if (usable > totalBytes) usable = totalBytes;
    if (usable) std::memcpy(pcm.data(), track.pcm.data(), usable);
    return pcm;
}

std::vector<uint8_t> Header(const EncoderInput& input, uint32_t treeBlockSize,
                            const std::array<uint32_t, 4>& treeSize, const std::vector<Track>& tracks) {
    const EncoderSettings& s = input.settings;
    std::vector<uint8_t> header(kHeaderSize, 0);
    uint32_t flags = s.ringFrame ? kFlagRingFrame : 0;
    if (s.scaling == HeightScaling::Interlace) flags |= kFlagInterlace;
    if (s.scaling == HeightScaling::Double) flags |= kFlagDouble;
    PutWord(header, 0, kMagic);
    PutWord(header, 4, s.width);
    PutWord(header, 8, s.height);
    PutWord(header, 12, uint32_t(input.frames.size()));
    PutWord(header, 16, uint32_t(s.frameRate));
    PutWord(header, 20, flags);
    for (size_t t = 0; t < tracks.size(); ++t) {
        PutWord(header, 24 + 4 * t, tracks[t].schedule.slices[0].bytes);
        PutWord(header, 72 + 4 * t, RateWord(tracks[t].input->format));
    }
    PutWord(header, 52, treeBlockSize);
    for (int i = 0; i < 4; ++i) PutWord(header, 56 + 4 * i, treeSize[i]);
    return header;
}

}  // namespace

bool EncodeFile(const EncoderInput& input, EncodedFile* out, std::string* error) {
    if (!CheckInput(input, error)) return false;
    const EncoderSettings& s = input.settings;
    const uint32_t frames = uint32_t(input.frames.size());
    const uint32_t records = frames + (s.ringFrame ? 1 : 0);
    const uint32_t frameTime = FrameTimeOf(s.frameRate);
    const uint32_t steps = 2 * records;
    auto progress = [&](uint32_t done) {
        if (s.progress) s.progress(s.progressContext, done, steps);
    };
    auto previousOf = [&](uint32_t record) -> const uint8_t* {
        return record == 0 ? nullptr : input.frames[record - 1].pixels.data();
    };

    // First pass: what every tree has to code over the whole file.
    std::array<WordTreeCounts, 4> counts;
    std::vector<VideoValue> values;
    for (uint32_t r = 0; r < records; ++r) {
        FrameValues(input.frames[ShownFrame(r, frames)].pixels.data(), previousOf(r), s.width, s.height, &values);
        CountFrameValues(values, counts);
        progress(r + 1);
    }
    VideoTreeSet trees;
    if (!BuildVideoTrees(counts, &trees, error)) return false;

    std::vector<Track> tracks;
    uint32_t lead = s.leadFrames ? s.leadFrames : DefaultLeadFrames(frameTime);
    for (const EncoderTrack& t : input.tracks) {
        Track track{&t, ScheduleTrack(t.format, frameTime, frames, s.ringFrame, lead), {}};
        track.pcm = ScheduledPcm(t, track.schedule.totalBytes);
        tracks.push_back(std::move(track));
    }

    // Second pass: the frame records.
    std::vector<std::vector<uint8_t>> recordBytes(records);
    out->frameSizes.assign(records, 0);
    out->frameTypes.assign(records, 0);
    FileSummary summary;
    const Palette black{};
    Palette shownPalette{};
    for (uint32_t r = 0; r < records; ++r) {
        std::vector<uint8_t>& data = recordBytes[r];
        uint8_t type = 0;
        Palette palette = StoredPalette(input.frames[ShownFrame(r, frames)].palette);
        // Frame 0 is always decoded against a palette cleared to black.
        if (r == 0 || palette != shownPalette) {
            std::vector<uint8_t> chunk = WritePaletteChunk(r == 0 ? black : shownPalette, palette);
            data.insert(data.end(), chunk.begin(), chunk.end());
            summary.paletteBytes += chunk.size();
            type |= 1;
        }
        shownPalette = palette;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const AudioSlice& slice = tracks[t].schedule.slices[r];
            if (slice.bytes == 0) continue;
            std::vector<uint8_t> chunk =
                WriteAudioChunk(tracks[t].input->format, tracks[t].pcm.data() + slice.start, slice.bytes);
            data.insert(data.end(), chunk.begin(), chunk.end());
            summary.audioBytes += chunk.size();
            type |= uint8_t(2u << t);
        }
        FrameValues(input.frames[ShownFrame(r, frames)].pixels.data(), previousOf(r), s.width, s.height, &values);
        std::vector<uint8_t> video = WriteVideoChunk(values, trees);
        summary.videoBytes += video.size();
        if (data.empty()) {
            data = std::move(video);
        } else {
            data.insert(data.end(), video.begin(), video.end());
        }
        out->frameSizes[r] = uint32_t(data.size());
        out->frameTypes[r] = type;
        progress(records + r + 1);
    }

    const TreeBlock& block = trees.block;
    std::vector<uint8_t> header = Header(input, uint32_t(block.bytes.size()), block.treeSize, tracks);
    std::vector<uint8_t>& bytes = out->bytes;
    bytes.clear();
    size_t recordTotal = 0;
    for (const std::vector<uint8_t>& record : recordBytes) recordTotal += record.size();
    bytes.reserve(s.holder.size() + kHeaderSize + 5 * size_t(records) + block.bytes.size() + recordTotal);
    bytes.insert(bytes.end(), s.holder.begin(), s.holder.end());
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (uint32_t size : out->frameSizes) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(size >> (8 * i)));
    }
    bytes.insert(bytes.end(), out->frameTypes.begin(), out->frameTypes.end());
    bytes.insert(bytes.end(), block.bytes.begin(), block.bytes.end());
    for (std::vector<uint8_t>& record : recordBytes) {
        bytes.insert(bytes.end(), record.begin(), record.end());
        std::vector<uint8_t>().swap(record);
    }

    summary.frames = frames;
    summary.records = records;
    summary.fileBytes = bytes.size();
    summary.headerOffset = s.holder.size();
    summary.treeBlockSize = uint32_t(block.bytes.size());
    summary.treeSize = block.treeSize;
    uint64_t total = 0;
    for (uint32_t size : out->frameSizes) {
        total += size;
        if (size > summary.largestFrame) summary.largestFrame = size;
    }
    summary.averageFrame = uint32_t(total / records);
    BusiestSecond(out->frameSizes, frameTime, &summary.peakRate, &summary.peakFrame);
    out->summary = summary;
    return true;
}

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return Fail(error, std::string(path) + ": cannot create the file");
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0) written = false;
    if (!written) return Fail(error, std::string(path) + ": could not write the whole file");
    return true;
}

bool EncodeToPath(const EncoderInput& input, const char* path, FileSummary* summary, std::string* error) {
    EncodedFile file;
    if (!EncodeFile(input, &file, error)) return false;
    if (summary) *summary = file.summary;
    return WriteFileBytes(path, file.bytes, error);
}

}  // namespace quorbenc
