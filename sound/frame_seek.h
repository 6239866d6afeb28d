// Moving a playing handle to another frame of its pass. Frames are coded
// against the picture before them, so the picture of any frame is rebuilt
// from the nearest saved picture before it (one every few dozen frames,
// within a memory budget) or from the picture on screen, decoding the
// frames in between without showing or sounding them. The sound starts
// again from the track bytes that belong to the new frame's time, which lie
// in earlier records since each record carries its sound ahead of its frame.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "quorb/quorb.h"

class FrameSeeker {
public:
    // At a file's start, before its first frame is decoded: the memory the
    // decoder draws into (null, 0 when nothing is drawn).
    void Start(Quorb* handle, uint8_t* pixels, uint32_t bytes);
    // After each QuorbDecodeFrame of normal playing.
    void NoteDecodedFrame(const Quorb* handle);
    // Positions the handle at frame target (held to the file's frames): the
    // picture is that after target - 1, target's record is read and parsed,
    // so the next QuorbDecodeFrame shows it. NewPalette is set, so that the
    // caller takes the palette again. paletteHook runs for each palette met
    // on the way (may be null). The clocks start again at the new frame;
    // with the sound on, PrimeSound follows. False when the file could not
    // be read (ReadError is then set).
    bool Seek(Quorb* handle, uint32_t target, void (*paletteHook)(Quorb*));
    // Empties every track of the handle and fills it with the track bytes
    // from the time of frame FrameNumber up to the sound of the frame before
    // it, as playing from the start would have left them; the sound clock
    // starts again there. Needs the sound on.
    void PrimeSound(Quorb* handle);
    // Frames between saved pictures (tests, benchmarks).
    uint32_t Interval() const { return interval_; }
    // Forgets the file.
    void Clear();

private:
    struct SavedPicture {
        std::vector<uint8_t> pixels;
        uint8_t palette[256 * 3];
        uint32_t paletteChanged;
    };
    uint32_t TrackBytes(const Quorb* handle, int track) const;
    void NoteAudio(const Quorb* handle);
    void SavePicture(const Quorb* handle, SavedPicture& into) const;
    void MaybeSaveCheckpoint(const Quorb* handle, uint32_t nextFrame);
    // Reads and parses frame f's record; sequential when f follows the frame read last.
    void ReadFrame(Quorb* handle, uint32_t f, bool sequential);

    uint8_t* pixels_ = nullptr;
    uint32_t bytes_ = 0;
    uint32_t frames_ = 0;
    uint32_t interval_ = 1;
    // checkpoints_[k]: the state before frame k * interval_. Both tables grow
    // as frames are met, so a damaged frame count costs nothing up front.
    std::map<uint32_t, SavedPicture> checkpoints_;
    // audioEnd_[t][f]: bytes of track t fed by frames 0 to f; known for f < audioKnown_.
    std::vector<uint32_t> audioEnd_[QUORB_TRACKS];
    uint32_t audioKnown_ = 0;
    // The picture in memory is exactly the one after frame exactFrame_ (-1: before frame 0).
    bool exact_ = false;
    int64_t exactFrame_ = -1;
    uint32_t skippedSeen_ = 0;
    SavedPicture current_;  // palette after exactFrame_ (pixels unused)
};
