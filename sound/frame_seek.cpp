/*
 * Moves a file to a chosen frame although pictures are decoded one on top of the other. Start
 * records the state before frame 0; NoteDecodedFrame, called after each decode and before the
 * advance, saves a picture at regular intervals and adds up the sound bytes of each track. Seek
 * goes back to a saved picture, or on from the one in memory, and decodes up to the target.
 * PrimeSound then uses the totals to refill the rings from earlier records. exact_ and exactFrame_
 * tell which frame the picture in memory stands after.
 */
#include "sound/frame_seek.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "container/container.h"
#include "decode/frame_step.h"
#include "sound/audio_chunk.h"
#include "sound/sound_driver.h"
#include "sound/sound_track.h"
#include "sound/track_setup.h"

namespace {

// Saved pictures of one file take at most this much memory.
constexpr uint64_t kPictureBudget = 32u << 20;
constexpr uint32_t kShortestInterval = 8;
constexpr uint32_t kClockNotStarted = 0xFFFFFFFFu;

uint32_t EnabledTracks(const Quorb* handle) {
    return (handle->OpenFlags & QUORB_OPEN_TRACK_MASK) >> QUORB_OPEN_TRACK_SHIFT;
}

bool TrackFed(const Quorb* handle, int track) {
    return (EnabledTracks(handle) & (1u << track)) && handle->Tracks[track];
}

// The track as a rewind leaves it, and not starved: what follows is written now.
void EmptyTrack(SoundTrack* track) {
    RestartTrack(track);
    track->Starved = 0;
    track->StarvedSeen = 0;
}

void WriteToRing(SoundTrack* track, const uint8_t* bytes, uint32_t count) {
    uint32_t room = track->BufferSize - LoadBuffered(track);
    if (count > room) count = room;
    // Cut to whole sample frames, or the channels would change places from here on.
    count -= count % SampleFrameBytes(track);
    CopyAudioChunk(bytes, count, track->BufferStart, track->BufferEnd, track->WritePtr);
    track->WritePtr += count;
    if (track->WritePtr >= track->BufferEnd) track->WritePtr -= track->BufferSize;
    track->WrittenTotal += count;
    // Raised only once the bytes are in place, since a sound pass on the timer thread may read as
    // much as Buffered allows.
    AddBuffered(track, count);
}

}  // namespace

void FrameSeeker::Clear() { *this = FrameSeeker{}; }

// Keeps the pointer without owning it, so pixels must stay valid as long as the seeker is used.
// With null pixels only palettes and sound totals are followed.
void FrameSeeker::Start(Quorb* handle, uint8_t* pixels, uint32_t bytes) {
    Clear();
    if (!handle) return;
    pixels_ = pixels;
    bytes_ = pixels ? bytes : 0;
    frames_ = handle->Frames;
    // Rounded up so that the pictures fit the budget: 1000 frames of 307200 bytes give an interval
    // of 10, hence 100 pictures or 30720000 of 33554432 bytes.
    uint64_t wanted = bytes_ ? (uint64_t(frames_) * bytes_ + kPictureBudget - 1) / kPictureBudget : 1;
    interval_ = uint32_t(std::max<uint64_t>(kShortestInterval, std::min<uint64_t>(wanted, 0xFFFFFFFFu)));
    // The picture before frame 0 is what the memory holds now.
    SavedPicture& start = checkpoints_[0];
    SavePicture(handle, start);
    std::memset(start.palette, 0, sizeof start.palette);
    start.paletteChanged = 0;
    current_ = start;
    current_.pixels.clear();
    exact_ = true;
    exactFrame_ = -1;
    skippedSeen_ = handle->FramesSkipped;
}

uint32_t FrameSeeker::TrackBytes(const Quorb* handle, int track) const {
    return AudioChunkBytes(handle->AudioChunk[track], handle->AudioRate[track]);
}

// The bytes the feed loop writes for the current frame: none for any track
// when the first fed track has no chunk.
void FrameSeeker::NoteAudio(const Quorb* handle) {
    uint32_t f = handle->FrameNumber;
    // Totals are appended in frame order, so a frame already noted, or one after a gap, is passed
    // over.
    if (f != audioKnown_ || f >= frames_) return;
    bool first = true, none = false;
    for (int t = 0; t < QUORB_TRACKS; ++t) {
        uint32_t before = f ? audioEnd_[t][f - 1] : 0;
        uint32_t bytes = 0;
        if (TrackFed(handle, t) && !none) {
            bytes = TrackBytes(handle, t);
            if (first && bytes == 0) none = true;
            first = false;
        }
        // Unfed tracks get an entry too, so that index f means the same frame for each track.
        // Chunks of 100, 0 and 50 bytes give 100, 100 and 150.
        audioEnd_[t].push_back(before + bytes);
    }
    if (none)
        for (int t = 0; t < QUORB_TRACKS; ++t) audioEnd_[t][f] = f ? audioEnd_[t][f - 1] : 0;
    audioKnown_ = f + 1;
}

void FrameSeeker::SavePicture(const Quorb* handle, SavedPicture& into) const {
    if (bytes_) into.pixels.assign(pixels_, pixels_ + bytes_);
    std::memcpy(into.palette, handle->Palette, sizeof into.palette);
    into.paletteChanged = handle->PaletteChanged;
}

// Slot n holds the state before frame n * interval_: with an interval of 10, the picture after
// frame 19 goes to slot 2. A slot once filled is kept.
void FrameSeeker::MaybeSaveCheckpoint(const Quorb* handle, uint32_t nextFrame) {
    if (nextFrame % interval_ != 0 || nextFrame >= frames_) return;
    uint32_t slot = nextFrame / interval_;
    if (checkpoints_.count(slot)) return;
    SavePicture(handle, checkpoints_[slot]);
}

void FrameSeeker::NoteDecodedFrame(const Quorb* handle) {
    if (!handle || handle->ReadError || frames_ == 0) return;
    uint32_t f = handle->FrameNumber;
    if (f >= frames_) {
        exact_ = false;  // the ring frame: a picture of the next pass
        return;
    }
    NoteAudio(handle);
    bool skipped = handle->FramesSkipped != skippedSeen_;
    skippedSeen_ = handle->FramesSkipped;
    // After a frame that was skipped, jumped over or had no destination, exact_ stays false until
    // Seek or Start when pixels are kept; a picture saved in that state would spoil later seeks.
    exact_ = exact_ && !skipped && int64_t(f) == exactFrame_ + 1 && handle->Destination;
    if (!exact_ && bytes_) return;
    exactFrame_ = f;
    exact_ = true;
    std::memcpy(current_.palette, handle->Palette, sizeof current_.palette);
    current_.paletteChanged = handle->PaletteChanged;
    MaybeSaveCheckpoint(handle, f + 1);
}

// sequential needs f to be the frame after the current one, as Record is stepped on by the current
// frame's size before reading.
void FrameSeeker::ReadFrame(Quorb* handle, uint32_t f, bool sequential) {
    if (sequential) {
        if (handle->FrameSizes && handle->FrameNumber < FrameTableEntries(handle))
            handle->Record += handle->FrameSizes[handle->FrameNumber];
        handle->FrameNumber = f;
        ReadFrameRecord(handle);
    } else {
        handle->FrameNumber = f;
        SeekFrame(handle);
    }
}

bool FrameSeeker::Seek(Quorb* handle, uint32_t target, void (*paletteHook)(Quorb*)) {
    if (!handle || handle->ReadError || frames_ == 0) return false;
    if (target >= frames_) target = frames_ - 1;

    // Start from the latest saved picture at or before the target, or from
    // the picture in memory when that is later.
    auto saved = std::prev(checkpoints_.upper_bound(target / interval_));
    // Slot 0 exists from Start on, so there is a slot to step back to. With an interval of 10,
    // target 37 starts from slot 3, if saved, and decodes 30 to 36; with memory standing after
    // frame 34, just 35 and 36.
    uint32_t start = saved->first * interval_;
    const SavedPicture* from = &saved->second;
    if (exact_ && exactFrame_ + 1 <= int64_t(target) && exactFrame_ + 1 > int64_t(start)) {
        start = uint32_t(exactFrame_ + 1);
        from = nullptr;
    }
    if (from && bytes_) std::memcpy(pixels_, from->pixels.data(), bytes_);
    const SavedPicture& palette = from ? *from : current_;

    for (uint32_t f = start;; ++f) {
        ReadFrame(handle, f, f != start);
        if (f == start) {
            // Goes in before the parse, so that a palette carried by this frame's record is
            // applied on top of it.
            std::memcpy(handle->Palette, palette.palette, sizeof handle->Palette);
            handle->PaletteChanged = palette.paletteChanged;
            handle->PaletteFrame = -1;
        }
        ParseFrameRecord(handle);
        if (handle->ReadError) {
            exact_ = false;
            return false;
        }
        // The target is parsed but not decoded; the next ordinary decode draws it.
        if (f == target) break;
        if (handle->NewPalette) {
            handle->PaletteFrame = int32_t(f);
            if (paletteHook) paletteHook(handle);
        }
        DecodeHandleVideo(handle);
        NoteAudio(handle);
        std::memcpy(current_.palette, handle->Palette, sizeof current_.palette);
        current_.paletteChanged = handle->PaletteChanged;
        MaybeSaveCheckpoint(handle, f + 1);
        QuorbServiceSound();
    }
    exact_ = true;
    exactFrame_ = int64_t(target) - 1;
    skippedSeen_ = handle->FramesSkipped;
    // current_ holds the palette after target - 1 (or the saved one at start).
    if (target == start) current_ = palette, current_.pixels.clear();

    // The palette may have jumped, so it is flagged as new. The clocks forget the old place:
    // NextDue starts afresh, and a pending sound wait, measured from the former position, is
    // dropped.
    handle->NewPalette = 1;
    handle->FrameReleased = 0;
    handle->NextDue = kClockNotStarted;
    handle->SyncPending = 0;
    return true;
}

void FrameSeeker::PrimeSound(Quorb* handle) {
    if (!handle || handle->SoundOff || handle->ReadError) return;
    uint32_t frame = handle->FrameNumber;
    if (frame >= frames_) frame = 0;

    // Where each track's sound of this frame starts, and the first record
    // that holds some of it.
    uint32_t from[QUORB_TRACKS] = {}, firstRecord = frame;
    // Without totals for the frames before this one, the rings are just emptied below.
    bool known = frame <= audioKnown_;
    for (int t = 0; t < QUORB_TRACKS && known; ++t) {
        SoundTrack* track = handle->Tracks[t];
        if (!track || !TrackFed(handle, t) || frame == 0) continue;
        // Records may carry sound ahead of its frame, so some of this frame's sound can lie in
        // earlier ones. At 1470 bytes a frame, frame 30 starts at 44100; if the records before it
        // hold 61440, 17340 bytes have to be fetched.
        uint32_t at = uint32_t((uint64_t(frame) * track->FrameBytesX1024) >> 10);
        at -= at % SampleFrameBytes(track);
        uint32_t end = audioEnd_[t][frame - 1];
        // At most a ring of it, the part nearest the frame.
        if (end > at && end - at > track->BufferSize) at = end - track->BufferSize;
        from[t] = at;
        const std::vector<uint32_t>& ends = audioEnd_[t];
        auto first = std::upper_bound(ends.begin(), ends.begin() + frame, at);
        firstRecord = std::min(firstRecord, uint32_t(first - ends.begin()));
    }

    // The bytes, gathered before any track is touched, since reading frame 0
    // again would rewind the tracks.
    std::vector<uint8_t> lead[QUORB_TRACKS];
    std::vector<uint8_t> decoded;
    if (known && firstRecord < frame) {
        uint8_t palette[sizeof handle->Palette];
        std::memcpy(palette, handle->Palette, sizeof palette);
        uint32_t newPalette = handle->NewPalette, changed = handle->PaletteChanged;
        int32_t paletteFrame = handle->PaletteFrame;
        for (uint32_t f = firstRecord; f < frame && !handle->ReadError; ++f) {
            ReadFrame(handle, f, f != firstRecord);
            ParseFrameRecord(handle);
            for (int t = 0; t < QUORB_TRACKS; ++t) {
                if (!handle->Tracks[t] || !TrackFed(handle, t)) continue;
                uint32_t chunkStart = f ? audioEnd_[t][f - 1] : 0, chunkEnd = audioEnd_[t][f];
                if (chunkEnd <= from[t] || chunkEnd == chunkStart) continue;
                uint32_t bytes = chunkEnd - chunkStart;
                decoded.resize(bytes);
                const uint8_t* chunk = handle->AudioChunk[t];
                // An uncompressed chunk that is missing or too short becomes silence of the noted
                // length, so that later bytes keep their place.
                if (handle->AudioRate[t] & QUORB_RATE_COMPRESSED)
                    DecodeAudioChunk(chunk, bytes, AudioScratch, decoded.data(), decoded.data() + bytes,
                                     decoded.data(), SilenceByte(handle->Tracks[t]));
                else if (chunk && AudioChunkBytes(chunk, handle->AudioRate[t]) >= bytes)
                    std::memcpy(decoded.data(), chunk + 4, bytes);
                else
                    std::memset(decoded.data(), SilenceByte(handle->Tracks[t]), bytes);
                uint32_t skip = from[t] > chunkStart ? from[t] - chunkStart : 0;
                lead[t].insert(lead[t].end(), decoded.begin() + skip, decoded.end());
            }
        }
        // Brings the handle back to the frame it stood on, whose chunks are fed next. The parsing
        // changes the palette fields, so they are put back after it.
        ReadFrame(handle, frame, false);
        ParseFrameRecord(handle);
        std::memcpy(handle->Palette, palette, sizeof palette);
        handle->NewPalette = newPalette;
        handle->PaletteChanged = changed;
        handle->PaletteFrame = paletteFrame;
    }

    for (int t = 0; t < QUORB_TRACKS; ++t) {
        SoundTrack* track = handle->Tracks[t];
        if (!track) continue;
        EmptyTrack(track);
        if (!lead[t].empty()) WriteToRing(track, lead[t].data(), uint32_t(lead[t].size()));
    }
    handle->SyncPending = 0;
    QuorbServiceSound();
}
