// Plays an open file the way a looping player does, without sound output
// or pacing, and hands every frame shown and every audio chunk to the
// caller: the picture as decoded into an 8-bit buffer, the palette, the
// change map and the changed rectangles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorb/quorb.h"

struct ChangedRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ShownFrame {
    uint32_t shown = 0;   // frames shown before this one
    uint32_t index = 0;   // the record decoded (the ring frame is Frames)
    uint32_t width = 0, height = 0;  // the buffer: pitch width, the shown height
    const uint8_t* pixels = nullptr;
    const uint8_t* palette = nullptr;  // 768 bytes
    std::vector<uint8_t> changeMap;    // its groups, then the terminator
    std::vector<ChangedRect> rects;    // as QuorbNextChangedRect handed them out
};

struct FrameWalk {
    uint32_t loops = 1;
    // Each returns false with error set to stop the walk.
    std::function<bool(const ShownFrame&, std::string* error)> frame;
    // PCM of one chunk of a present track, in the track's format.
    std::function<bool(int track, const uint8_t* pcm, uint32_t bytes, std::string* error)> audio;
    // A video chunk the decoder would only tolerate (video_check.h), with
    // the record's name. Unset: the walk stops with the fault as its error.
    std::function<bool(const std::string& fault, std::string* error)> damage;
};

// The handle must have been opened without sound tracks and with frame time
// 0. False with error set when a frame cannot be shown.
bool WalkFrames(Quorb* handle, const FrameWalk& walk, std::string* error);

// Open flags for a walk: no tracks, the frame rate override (set to 0 by
// PrepareUnpacedOpen), never skip, and the height scaling asked for.
uint32_t WalkOpenFlags(uint32_t scaling);
void PrepareUnpacedOpen();
