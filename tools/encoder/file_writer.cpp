/*
 * Encodes a whole file in two passes over its records. The first counts the values the trees must
 * code over the entire input; once the trees are built, the second makes each record's bytes on
 * worker threads and appends them in record order. The output is laid out as holder bytes, header,
 * frame table, trees and records. The table goes out as zeros and is overwritten at the end,
 * because record sizes are known only then. Memory and path output share this one path and differ
 * in the sink they pass.
 */
#include <cstdio>
#include <cstring>

#include "audio_coder.h"
#include "audio_schedule.h"
#include "encoder.h"
#include "tree_block.h"
#include "video_coder.h"

namespace quorbenc {
namespace {

// Stores the value low byte first, so 0x01020304 becomes 04 03 02 01. The vector must already
// reach at + 4 bytes; nothing is grown here.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// EncodeFramesToPath compares against this text to tell a sink failure from other errors, so a
// failed append or overwrite must report exactly this constant.
constexpr const char* kWriteFailed = "could not write the file";

// Returns false in every case so that callers can report and leave in one statement; a null error
// pointer just drops the text.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool CheckSettings(const EncoderSettings& s, uint32_t frames, const std::vector<EncoderTrack>& tracks,
                   std::string* error) {
    if (s.width < 4 || s.height < 4)
        return Fail(error, "the frame size must be at least 4 x 4 pixels");
    // The product is taken in 64 bits, since two large 32-bit sides could otherwise wrap round to
    // a small number and pass.
    if (uint64_t(s.width) * s.height > 0x10000000u) return Fail(error, "the frame size is too large");
    if (frames == 0) return Fail(error, "there are no frames");
    if (tracks.size() > kMaxTracks) return Fail(error, "a file holds at most 7 sound tracks");
    for (size_t t = 0; t < tracks.size(); ++t) {
        if (!ValidTrackFormat(tracks[t].format))
            return Fail(error, "sound track " + std::to_string(t) +
                                   " needs a rate of 1 to 16777215 Hz, 8 or 16 bits and 1 or 2 channels");
    }
    // Sound is scheduled by frame time, and an untimed file has a frame time of 0.
    if (!tracks.empty() && FrameTimeOf(s.frameRate) == 0)
        return Fail(error, "a file with sound needs a frame rate");
    return true;
}

bool CheckInput(const EncoderInput& input, std::string* error) {
    if (!CheckSettings(input.settings, uint32_t(input.frames.size()), input.tracks, error)) return false;
    // The settings have passed by now, so width times height is bounded and the product below can
    // be compared directly.
    for (size_t i = 0; i < input.frames.size(); ++i) {
        if (input.frames[i].pixels.size() != size_t(input.settings.width) * input.settings.height)
            return Fail(error, "frame " + std::to_string(i) + " does not hold width x height pixels");
    }
    return true;
}

// The frame whose picture record r shows: itself, or frame 0 for the ring frame.
uint32_t ShownFrame(uint32_t record, uint32_t frames) { return record < frames ? record : 0; }

// The input pointer is borrowed from the caller's track list, which must stay in place until the
// last record is made.
struct Track {
    const EncoderTrack* input;
    AudioSchedule schedule;
    std::vector<uint8_t> pcm;  // padded with silence or cut to the schedule's length
};

// The buffer starts as silence and the input is copied over its front, so a short track ends in
// silence and a long one is cut. A trailing partial sample frame is dropped: with 4-byte sample
// frames, 10 input bytes give 8 copied.
std::vector<uint8_t> ScheduledPcm(const EncoderTrack& track, uint32_t totalBytes) {
    std::vector<uint8_t> pcm(totalBytes, SilenceByte(track.format));
    uint32_t frameBytes = SampleFrameBytes(track.format);
    size_t usable = track.pcm.size() / frameBytes * frameBytes;
    if (usable > totalBytes) usable = totalBytes;
    if (usable) std::memcpy(pcm.data(), track.pcm.data(), usable);
    return pcm;
}

// Fields that are not set stay zero, including those of absent tracks. The per-track words fit
// their gaps exactly at seven tracks: the first run covers bytes 24 to 51, just before the tree
// block size at 52, and the second starts at 72, where the four tree sizes end.
std::vector<uint8_t> Header(const EncoderSettings& s, uint32_t frames, uint32_t treeBlockSize,
                            const std::array<uint32_t, 4>& treeSize, const std::vector<Track>& tracks) {
    std::vector<uint8_t> header(kHeaderSize, 0);
    uint32_t flags = s.ringFrame ? kFlagRingFrame : 0;
    if (s.scaling == HeightScaling::Interlace) flags |= kFlagInterlace;
    if (s.scaling == HeightScaling::Double) flags |= kFlagDouble;
    PutWord(header, 0, kMagic);
    PutWord(header, 4, s.width);
    PutWord(header, 8, s.height);
    PutWord(header, 12, frames);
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

namespace {

// The pictures a thread reads a record's frames into.
struct RecordPictures {
    std::vector<uint8_t> current, previous;
};

// One record's making, on any thread: its tree values in the first pass,
// its bytes in the second.
struct RecordWork {
    std::vector<VideoValue> values;
    std::vector<uint8_t> bytes;
    // Bit 0 marks a palette chunk and bit t + 1 a chunk of sound track t, so seven tracks fill the
    // byte. Video has no bit because every record carries it.
    uint8_t type = 0;
    uint64_t paletteBytes = 0, audioBytes = 0, videoBytes = 0;
    bool ok = true;
    std::string error;
};

// The values of record r: the shown frame against the one before it.
bool RecordValues(const EncoderSettings& s, const FrameSource& source, uint32_t r, RecordWork& work,
                  std::vector<VideoValue>* values) {
    const uint32_t frames = source.Frames();
    const size_t size = size_t(s.width) * s.height;
    // Kept per thread, so the picture buffers are reused from record to record and never shared
    // between workers.
    thread_local RecordPictures pictures;
    pictures.current.resize(size);
    // Only the returned pointer is used afterwards, not the buffer passed in; null means the frame
    // could not be read.
    const uint8_t* current = source.ReadFrame(ShownFrame(r, frames), pictures.current.data(), &work.error);
    const uint8_t* previous = nullptr;
    if (current && r > 0) {
        pictures.previous.resize(size);
        // For the ring frame, r - 1 is the last real frame. With 10 frames, record 10 codes frame
        // 0 against frame 9, which closes the loop.
        previous = source.ReadFrame(r - 1, pictures.previous.data(), &work.error);
    }
    work.ok = current && (r == 0 || previous);
    if (work.ok) FrameValues(current, previous, s.width, s.height, values);
    return work.ok;
}

// Builds one record as palette chunk if needed, then sound chunks in track order, then video. It
// runs on any worker, so it only reads the shared trees and tracks and writes to its own work
// item.
void MakeRecord(const EncoderSettings& s, const FrameSource& source, const VideoTreeSet& trees,
                const std::vector<Track>& tracks, uint32_t r, RecordWork& work) {
    // Work items are reused for later records, so what the last one left must be reset; clear
    // keeps the buffer's room.
    work.bytes.clear();
    work.type = 0;
    work.paletteBytes = work.audioBytes = work.videoBytes = 0;
    thread_local std::vector<VideoValue> values;
    const uint32_t frames = source.Frames();
    // The error has to be empty before KeptValues is asked: when that returns false, a text means
    // failure, while no text means the values are not kept and must be worked out. The ring frame
    // is beyond the source's frames, so it is always worked out.
    work.error.clear();
    if (r < frames && source.KeptValues(r, &values, &work.error)) {
        work.ok = true;
    } else if (!work.error.empty()) {
        work.ok = false;
        return;
    } else if (!RecordValues(s, source, r, work, &values)) {
        return;
    }
    // Frame 0 is always decoded against a palette cleared to black.
    const Palette palette = StoredPalette(source.FramePalette(ShownFrame(r, frames)));
    // Both palettes are compared after rounding to the stored levels, so a change that rounding
    // removes costs no chunk. Record 0 gets a chunk even when its palette is all black.
    const Palette shown = r == 0 ? Palette{} : StoredPalette(source.FramePalette(r - 1));
    if (r == 0 || palette != shown) {
        std::vector<uint8_t> chunk = WritePaletteChunk(shown, palette);
        work.bytes.insert(work.bytes.end(), chunk.begin(), chunk.end());
        work.paletteBytes = chunk.size();
        work.type |= 1;
    }
    for (size_t t = 0; t < tracks.size(); ++t) {
        const AudioSlice& slice = tracks[t].schedule.slices[r];
        if (slice.bytes == 0) continue;
        std::vector<uint8_t> chunk =
            WriteAudioChunk(tracks[t].input->format, tracks[t].pcm.data() + slice.start, slice.bytes);
        work.bytes.insert(work.bytes.end(), chunk.begin(), chunk.end());
        work.audioBytes += chunk.size();
        // Track 0 sets bit 1 and track 6 sets bit 7.
        work.type |= uint8_t(2u << t);
    }
    std::vector<uint8_t> video = WriteVideoChunk(values, trees);
    work.videoBytes = video.size();
    work.bytes.insert(work.bytes.end(), video.begin(), video.end());
}

class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool Append(const uint8_t* bytes, size_t count) override {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    bool Overwrite(uint64_t offset, const uint8_t* bytes, size_t count) override {
        // Patches only bytes already appended. Subtracting the offset, rather than adding the
        // count to it, keeps the check from overflowing.
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        std::memcpy(bytes_.data() + offset, bytes, count);
        return true;
    }

private:
    std::vector<uint8_t>& bytes_;
};

// Opened at the first byte, once the frames have been counted, so that
// input that cannot be coded leaves an existing file as it was.
class FileSink : public ByteSink {
public:
    FileSink(const char* path, std::atomic<bool>* opened) : path_(path), opened_(opened) {}
    ~FileSink() override {
        if (file_) std::fclose(file_);
    }
    bool Append(const uint8_t* bytes, size_t count) override {
        if (!file_) {
            // The flag goes up before fopen, because opening with "wb" empties an existing file.
            // EncodeFramesToPath lowers it again on failure.
            if (opened_) *opened_ = true;
            if (!(file_ = std::fopen(path_, "wb"))) return false;
        }
        return count == 0 || std::fwrite(bytes, 1, count, file_) == count;
    }
    bool Overwrite(uint64_t offset, const uint8_t* bytes, size_t count) override {
        // The frame table lies right after the header, well inside a long.
        if (!file_ || offset > 0x7FFFFFFF || std::fflush(file_) != 0) return false;
        if (std::fseek(file_, long(offset), SEEK_SET) != 0) return false;
        const bool written = std::fwrite(bytes, 1, count, file_) == count;
        // The position returns to the end even after a failed write, so that a later append would
        // not land inside the table.
        return std::fseek(file_, 0, SEEK_END) == 0 && written;
    }
    bool Opened() const { return file_ != nullptr; }
    // Buffered bytes may reach the disk only in fclose, so its result counts as part of the write.
    // Clearing the pointer keeps the destructor from closing twice, and makes Opened return false
    // from here on.
    bool Close() {
        const bool closed = !file_ || std::fclose(file_) == 0;
        file_ = nullptr;
        return closed;
    }

private:
    const char* path_;
    std::atomic<bool>* opened_;
    std::FILE* file_ = nullptr;
};

}  // namespace

// The summary is set only on success; after a failure, the sizes and types in out may be partly
// filled and the sink may hold part of a file.
bool EncodeFrames(const EncoderSettings& s, const FrameSource& source, const std::vector<EncoderTrack>& inputTracks,
                  ByteSink& sink, EncodedFile* out, std::string* error) {
    const uint32_t frames = source.Frames();
    if (!CheckSettings(s, frames, inputTracks, error)) return false;
    const uint32_t records = frames + (s.ringFrame ? 1 : 0);
    const uint32_t frameTime = FrameTimeOf(s.frameRate);
    // Each record counts once per pass, so progress runs from 1 to twice the record count.
    const uint32_t steps = 2 * records;
    auto progress = [&](uint32_t done) {
        if (s.progress) s.progress(s.progressContext, done, steps);
    };
    auto failed = [&](const RecordWork& work) { return Fail(error, work.error); };

    // First pass: what every tree has to code over the whole file.
    std::array<WordTreeCounts, 4> counts;
    // A source that can supply the counts itself saves the whole first pass, and progress then
    // jumps to the halfway mark.
    bool ok = source.CountValues(s.ringFrame, &counts);
    if (ok) progress(records);
    ok = ok || RunInOrder<RecordWork>(
                   s.threads, records,
                   [&](uint32_t r, RecordWork& work) { RecordValues(s, source, r, work, &work.values); },
                   [&](uint32_t r, RecordWork& work) {
                       if (!work.ok) return failed(work);
                       // The counts need no lock, since results are consumed on the calling thread
                       // alone.
                       CountFrameValues(work.values, counts);
                       progress(r + 1);
                       return true;
                   });
    if (!ok) return false;
    VideoTreeSet trees;
    if (!BuildVideoTrees(counts, &trees, error, s.threads)) return false;
    // Swapping with an empty temporary releases the counts' memory before the second pass; they
    // are not needed once the trees exist.
    std::array<WordTreeCounts, 4>().swap(counts);

    std::vector<Track> tracks;
    uint32_t lead = s.leadFrames ? s.leadFrames : DefaultLeadFrames(frameTime);
    for (const EncoderTrack& t : inputTracks) {
        Track track{&t, ScheduleTrack(t.format, frameTime, frames, s.ringFrame, lead), {}};
        track.pcm = ScheduledPcm(t, track.schedule.totalBytes);
        tracks.push_back(std::move(track));
    }

    // The header, a frame table to be filled in, the trees, then the records
    // as they are coded.
    const TreeBlock& block = trees.block;
    const std::vector<uint8_t> header = Header(s, frames, uint32_t(block.bytes.size()), block.treeSize, tracks);
    // Five bytes per record: all the 32-bit sizes first, then all the type bytes. With 10 records
    // the sizes take bytes 0 to 39 and the types 40 to 49.
    const std::vector<uint8_t> table(5 * size_t(records), 0);
    uint64_t written = 0;
    auto append = [&](const uint8_t* bytes, size_t count) {
        written += count;
        return sink.Append(bytes, count);
    };
    // The order of these calls is the file's layout, and the first failure stops the rest.
    if (!append(s.holder.data(), s.holder.size()) || !append(header.data(), header.size()) ||
        !append(table.data(), table.size()) || !append(block.bytes.data(), block.bytes.size()))
        return Fail(error, kWriteFailed);

    out->frameSizes.assign(records, 0);
    out->frameTypes.assign(records, 0);
    FileSummary summary;
    ok = RunInOrder<RecordWork>(
        s.threads, records, [&](uint32_t r, RecordWork& work) { MakeRecord(s, source, trees, tracks, r, work); },
        [&](uint32_t r, RecordWork& work) {
            if (!work.ok) return failed(work);
            if (!append(work.bytes.data(), work.bytes.size())) return Fail(error, kWriteFailed);
            out->frameSizes[r] = uint32_t(work.bytes.size());
            out->frameTypes[r] = work.type;
            summary.paletteBytes += work.paletteBytes;
            summary.audioBytes += work.audioBytes;
            summary.videoBytes += work.videoBytes;
            progress(records + r + 1);
            return true;
        });
    if (!ok) return false;
    std::vector<uint8_t> filled(table.size());
    for (uint32_t r = 0; r < records; ++r) {
        PutWord(filled, 4 * size_t(r), out->frameSizes[r]);
        filled[4 * size_t(records) + r] = out->frameTypes[r];
    }
    if (!sink.Overwrite(s.holder.size() + kHeaderSize, filled.data(), filled.size()))
        return Fail(error, kWriteFailed);

    summary.frames = frames;
    summary.records = records;
    summary.fileBytes = written;
    summary.headerOffset = s.holder.size();
    summary.treeBlockSize = uint32_t(block.bytes.size());
    summary.treeSize = block.treeSize;
    uint64_t total = 0;
    for (uint32_t size : out->frameSizes) {
        total += size;
        if (size > summary.largestFrame) summary.largestFrame = size;
    }
    // There is at least one record here, since CheckSettings turns away input without frames.
    summary.averageFrame = uint32_t(total / records);
    BusiestSecond(out->frameSizes, frameTime, &summary.peakRate, &summary.peakFrame);
    out->summary = summary;
    return true;
}

bool EncodeFile(const EncoderInput& input, EncodedFile* out, std::string* error) {
    if (!CheckInput(input, error)) return false;
    // The sink appends, so bytes left from an earlier use of out would otherwise end up before the
    // new file.
    out->bytes.clear();
    MemorySink sink(out->bytes);
    return EncodeFrames(input.settings, MemoryFrames(input.frames), input.tracks, sink, out, error);
}

bool EncodeFramesToPath(const EncoderSettings& settings, const FrameSource& source,
                        const std::vector<EncoderTrack>& tracks, const char* path, EncodedFile* out,
                        std::string* error, std::atomic<bool>* openedFlag) {
    FileSink sink(path, openedFlag);
    std::string why;
    bool ok = EncodeFrames(settings, source, tracks, sink, out, &why);
    // Must be read before Close, which clears the file pointer.
    const bool opened = sink.Opened();
    // Close stands first in the condition so that it runs after a failed encode too, and the file
    // is closed before it is removed.
    if (!sink.Close() && ok) {
        ok = false;
        why = "could not write the whole file";
    }
    if (ok) return true;
    // A write failure with no open file can only mean that fopen failed; there is then nothing to
    // remove.
    if (!opened && why == kWriteFailed) return Fail(error, "cannot create the file");
    // No half-written file is left where a whole one was asked for.
    if (opened) std::remove(path);
    if (openedFlag) *openedFlag = false;
    return Fail(error, why == kWriteFailed ? "could not write the whole file" : why);
}

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return Fail(error, std::string(path) + ": cannot create the file");
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A failed close can mean that buffered bytes were lost, so it counts as a failed write.
    if (std::fclose(file) != 0) written = false;
    if (!written) return Fail(error, std::string(path) + ": could not write the whole file");
    return true;
}

bool EncodeToPath(const EncoderInput& input, const char* path, FileSummary* summary, std::string* error) {
    EncodedFile file;
    std::string why;
    // EncodeFrames checks the settings again, but the pixel count of each frame is checked only
    // here.
    const bool ok = CheckInput(input, &why) &&
                    EncodeFramesToPath(input.settings, MemoryFrames(input.frames), input.tracks, path, &file, &why);
    if (!ok) return Fail(error, std::string(path) + ": " + why);
    if (summary) *summary = file.summary;
    return true;
}

}  // namespace quorbenc
