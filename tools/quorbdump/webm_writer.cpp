/*
 * Writes a WebM file in one forward pass and then patches the fields known only at the end.
 * Elements are built inside out in byte vectors, because each size stands before its content.
 * Start writes the headers with placeholders and notes their positions; AddVideo and AddAudio
 * queue blocks, which Drain merges by time into cluster_; Finish empties the queues, appends the
 * cues and goes back to the placeholders. The calls must come in that order, and each track's
 * blocks in time order, since Drain compares only the fronts of the queues.
 */
#include "webm_writer.h"

#include <cstring>

namespace {

// Element IDs, with their length marker bits as they are written.
enum : uint32_t {
    kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7, kEbmlMaxIdLength = 0x42F2,
    kEbmlMaxSizeLength = 0x42F3, kDocType = 0x4282, kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285,
    kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB, kSeekPosition = 0x53AC,
    kInfo = 0x1549A966, kTimecodeScale = 0x2AD7B1, kDuration = 0x4489, kMuxingApp = 0x4D80, kWritingApp = 0x5741,
    kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5, kTrackType = 0x83,
    kFlagLacing = 0x9C, kCodecId = 0x86, kCodecPrivate = 0x63A2, kCodecDelay = 0x56AA, kSeekPreRoll = 0x56BB,
    kDefaultDuration = 0x23E383, kVideoSettings = 0xE0, kPixelWidth = 0xB0, kPixelHeight = 0xBA,
    kAudioSettings = 0xE1, kSamplingFrequency = 0xB5, kChannels = 0x9F, kCluster = 0x1F43B675,
    kTimecode = 0xE7, kSimpleBlock = 0xA3, kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3,
    kCueTrackPositions = 0xB7, kCueTrack = 0xF7, kCueClusterPosition = 0xF1,
};

constexpr uint64_t kNanosecondsPerTick = 1000000;  // timestamps in milliseconds
// A cluster's blocks are stored relative to it in 16 signed bits.
constexpr uint64_t kLongestCluster = 5000;

using Bytes = std::vector<uint8_t>;

// The marker bits are part of the ID, so its value alone tells its length: 0xA3 takes one byte,
// 0x4DBB two.
void PutId(Bytes& out, uint32_t id) {
    int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(id >> (8 * i)));
}

// A size as an EBML variable-length number; width 8 keeps room for a later
// rewrite of the same field.
void PutSize(Bytes& out, uint64_t size, int width = 0) {
    // A size with all its value bits set is reserved for "unknown", hence the - 1: 126 fits in one
    // byte, but 127 needs two.
    if (width == 0) {
        width = 1;
        while (width < 8 && size >= (1ull << (7 * width)) - 1) ++width;
    }
    // The marker bit sits just above the 7 * width value bits. For 127 in two bytes it is 0x4000,
    // giving 0x40 0x7F.
    uint64_t marked = size | (1ull << (7 * width));
    for (int i = width - 1; i >= 0; --i) out.push_back(uint8_t(marked >> (8 * i)));
}

// Big-endian, in as few bytes as hold the value unless a width is given: 1000000 is 0x0F4240 and
// takes three. Zero still takes one byte.
void PutUint(Bytes& out, uint32_t id, uint64_t value, int width = 0) {
    if (width == 0) {
        width = 1;
        while (width < 8 && (value >> (8 * width)) != 0) ++width;
    }
    PutId(out, id);
    PutSize(out, uint64_t(width));
    for (int i = width - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// EBML stores a float as its big-endian bit pattern, so the bits go out as an integer of fixed
// width 8; a shorter one would change the value's meaning.
void PutFloat(Bytes& out, uint32_t id, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutUint(out, id, bits, 8);
}

void PutBytes(Bytes& out, uint32_t id, const void* data, size_t bytes) {
    PutId(out, id);
    PutSize(out, bytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

void PutString(Bytes& out, uint32_t id, const char* text) { PutBytes(out, id, text, std::strlen(text)); }

void PutMaster(Bytes& out, uint32_t id, const Bytes& content) { PutBytes(out, id, content.data(), content.size()); }

Bytes IdBytes(uint32_t id) {
    Bytes bytes;
    PutId(bytes, id);
    return bytes;
}

// Seek entries with fixed-width positions, so the head keeps its size when
// the real positions are written at the end.
Bytes SeekHead(int64_t info, int64_t tracks, int64_t cues) {
    Bytes head;
    const std::pair<uint32_t, int64_t> entries[] = {{kInfo, info}, {kTracks, tracks}, {kCues, cues}};
    // Positions count from the start of the segment's data, not of the file.
    for (const auto& [id, position] : entries) {
        Bytes seek;
        Bytes name = IdBytes(id);
        PutBytes(seek, kSeekId, name.data(), name.size());
        PutUint(seek, kSeekPosition, uint64_t(position), 8);
        PutMaster(head, kSeek, seek);
    }
    Bytes out;
    PutMaster(out, kSeekHead, head);
    return out;
}

}  // namespace

int64_t WebmWriter::Tell() const { return ftello(file_); }

bool WebmWriter::Write(const std::vector<uint8_t>& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool WebmWriter::Start(const Video& video, const Audio* audio) {
    // Tells Drain whether it has to wait for sound before it lets a picture go.
    hasAudio_ = audio != nullptr;
    Bytes header, ebml;
    PutUint(ebml, kEbmlVersion, 1);
    PutUint(ebml, kEbmlReadVersion, 1);
    PutUint(ebml, kEbmlMaxIdLength, 4);
    PutUint(ebml, kEbmlMaxSizeLength, 8);
    PutString(ebml, kDocType, "webm");
    PutUint(ebml, kDocTypeVersion, 4);
    PutUint(ebml, kDocTypeReadVersion, 2);
    PutMaster(header, kEbml, ebml);
    PutId(header, kSegment);
    if (!Write(header)) return false;
    segmentSizeAt_ = Tell();
    Bytes unknown;
    PutSize(unknown, 0, 8);
    if (!Write(unknown)) return false;
    // The base for the positions in the seek head and cues. The members used for seeking back
    // (segmentSizeAt_, seekHeadAt_, durationAt_) are file positions instead.
    segmentData_ = Tell();

    seekHeadAt_ = segmentData_;
    if (!Write(SeekHead(0, 0, 0))) return false;

    infoAt_ = Tell() - segmentData_;
    Bytes info, infoElement;
    PutUint(info, kTimecodeScale, kNanosecondsPerTick);
    PutString(info, kMuxingApp, "quorbdump");
    PutString(info, kWritingApp, "quorbdump");
    // The duration must stay last in info, because durationAt_ is reckoned back from the element's
    // end. The field takes 11 bytes: two of ID, one of size and eight of value, so the value
    // starts 3 bytes into it.
    size_t durationOffset = info.size();
    PutFloat(info, kDuration, 0.0);
    PutMaster(infoElement, kInfo, info);
    // The duration's eight value bytes end the element.
    durationAt_ = Tell() + int64_t(infoElement.size() - (info.size() - durationOffset)) + 3;
    if (!Write(infoElement)) return false;

    tracksAt_ = Tell() - segmentData_;
    Bytes tracks, entry, settings;
    PutUint(entry, kTrackNumber, kVideoTrack);
    PutUint(entry, kTrackUid, kVideoTrack);
    PutUint(entry, kTrackType, 1);
    PutUint(entry, kFlagLacing, 0);
    PutString(entry, kCodecId, "V_VP9");
    // A frame time of 0 leaves the element out, so no fixed rate is claimed.
    if (video.frameNanoseconds) PutUint(entry, kDefaultDuration, video.frameNanoseconds);
    PutUint(settings, kPixelWidth, video.width);
    PutUint(settings, kPixelHeight, video.height);
    PutMaster(entry, kVideoSettings, settings);
    PutMaster(tracks, kTrackEntry, entry);
    if (audio) {
        entry.clear();
        settings.clear();
        PutUint(entry, kTrackNumber, kAudioTrack);
        PutUint(entry, kTrackUid, kAudioTrack);
        PutUint(entry, kTrackType, 2);
        PutUint(entry, kFlagLacing, 0);
        PutString(entry, kCodecId, "A_OPUS");
        PutBytes(entry, kCodecPrivate, audio->codecPrivate.data(), audio->codecPrivate.size());
        PutUint(entry, kCodecDelay, audio->codecDelayNanoseconds);
        PutUint(entry, kSeekPreRoll, audio->seekPreRollNanoseconds);
        PutFloat(settings, kSamplingFrequency, double(audio->rate));
        PutUint(settings, kChannels, audio->channels);
        PutMaster(entry, kAudioSettings, settings);
        PutMaster(tracks, kTrackEntry, entry);
    }
    Bytes tracksElement;
    PutMaster(tracksElement, kTracks, tracks);
    return Write(tracksElement);
}

// The data is copied, as the block may wait in the queue long after the call. Time is cut down to
// whole milliseconds: 33366667 ns becomes 33.
bool WebmWriter::AddVideo(uint64_t nanoseconds, const uint8_t* data, size_t bytes, bool keyFrame) {
    video_.push_back({kVideoTrack, nanoseconds / kNanosecondsPerTick, keyFrame, Bytes(data, data + bytes)});
    return Drain(false);
}

bool WebmWriter::AddAudio(uint64_t nanoseconds, const uint8_t* data, size_t bytes) {
    audio_.push_back({kAudioTrack, nanoseconds / kNanosecondsPerTick, true, Bytes(data, data + bytes)});
    return Drain(false);
}

// Blocks go out in time order; at equal times the picture first, so that a
// cluster opens with its key frame.
bool WebmWriter::Drain(bool all) {
    for (;;) {
        bool haveVideo = !video_.empty(), haveAudio = !audio_.empty();
        // With sound, a block may go only when both queues hold one, since the empty queue could
        // still receive an earlier block. At the end no more can come, and all lets the remaining
        // queue run out.
        if (!all && (!haveVideo || (hasAudio_ && !haveAudio))) return true;
        if (!haveVideo && !haveAudio) return true;
        bool takeVideo = haveVideo && (!haveAudio || video_.front().milliseconds <= audio_.front().milliseconds);
        std::deque<Block>& queue = takeVideo ? video_ : audio_;
        if (!WriteBlock(queue.front())) return false;
        queue.pop_front();
    }
}

bool WebmWriter::WriteBlock(const Block& block) {
    // A key frame always opens a cluster, so that a cue can lead straight to it. The length limit
    // keeps relative times within 16 bits. The subtraction is unsigned: a block earlier than the
    // cluster's start wraps to a huge difference and opens a new cluster too.
    bool startsCluster = !clusterOpen_ || (block.track == kVideoTrack && block.keyFrame) ||
                         block.milliseconds - clusterTime_ >= kLongestCluster;
    if (startsCluster) {
        // The old cluster must be written before Tell is asked, or clusterAt_ would be the old
        // one's position. The new one stays in memory until it closes, so the file position noted
        // here is where it will start.
        if (!CloseCluster()) return false;
        clusterOpen_ = true;
        clusterTime_ = block.milliseconds;
        clusterAt_ = Tell() - segmentData_;
        PutUint(cluster_, kTimecode, clusterTime_);
        // Clusters opened by sound or by the length limit get no cue, as decoding cannot start at
        // a picture that is not a key frame.
        if (block.track == kVideoTrack && block.keyFrame) cues_.push_back({clusterTime_, clusterAt_});
    }
    int16_t relative = int16_t(block.milliseconds - clusterTime_);
    PutId(cluster_, kSimpleBlock);
    // Four bytes precede the data: track number, two of relative time and flags. A frame of 1000
    // bytes gives size 1004, written 0x43 0xEC.
    PutSize(cluster_, 4 + block.data.size());
    // The track number is itself a variable-length number, so track 1 becomes 0x81.
    cluster_.push_back(uint8_t(0x80 | block.track));
    cluster_.push_back(uint8_t(uint16_t(relative) >> 8));
    cluster_.push_back(uint8_t(relative));
    cluster_.push_back(block.keyFrame ? 0x80 : 0x00);
    cluster_.insert(cluster_.end(), block.data.begin(), block.data.end());
    return true;
}

// Writes the gathered cluster in one piece, when its size is known. With none open, as before the
// first block, it does nothing and succeeds.
bool WebmWriter::CloseCluster() {
    if (!clusterOpen_) return true;
    Bytes element;
    PutMaster(element, kCluster, cluster_);
    cluster_.clear();
    clusterOpen_ = false;
    return Write(element);
}

bool WebmWriter::Finish(uint64_t durationNanoseconds) {
    if (!Drain(true) || !CloseCluster()) return false;
    // Taken only after the last cluster is out, as the cues follow it.
    int64_t cuesAt = Tell() - segmentData_;
    Bytes cues;
    for (const Cue& cue : cues_) {
        Bytes point, positions;
        PutUint(positions, kCueTrack, kVideoTrack);
        PutUint(positions, kCueClusterPosition, uint64_t(cue.clusterPosition));
        PutUint(point, kCueTime, cue.milliseconds);
        PutMaster(point, kCueTrackPositions, positions);
        PutMaster(cues, kCuePoint, point);
    }
    Bytes cuesElement;
    PutMaster(cuesElement, kCues, cues);
    if (!Write(cuesElement)) return false;
    int64_t end = Tell();

    Bytes segmentSize, duration;
    PutSize(segmentSize, uint64_t(end - segmentData_), 8);
    // The duration is in ticks but keeps its fraction: 1500500000 ns gives 1500.5.
    double milliseconds = double(durationNanoseconds) / kNanosecondsPerTick;
    uint64_t bits;
    std::memcpy(&bits, &milliseconds, sizeof bits);
    // Only the eight value bytes, in PutFloat's order; the ID and size are already in the file.
    for (int i = 7; i >= 0; --i) duration.push_back(uint8_t(bits >> (8 * i)));
    // Each patch is exactly as long as its placeholder, so the bytes after it stay whole.
    if (fseeko(file_, segmentSizeAt_, SEEK_SET) != 0 || !Write(segmentSize)) return false;
    if (fseeko(file_, seekHeadAt_, SEEK_SET) != 0 || !Write(SeekHead(infoAt_, tracksAt_, cuesAt))) return false;
    if (fseeko(file_, durationAt_, SEEK_SET) != 0 || !Write(duration)) return false;
    // Leaves the position at the end of the file, not in the patched header.
    return fseeko(file_, end, SEEK_SET) == 0;
}
