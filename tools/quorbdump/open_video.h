// Opening a file with the decoder the way the player does, keeping the
// decoder's own reason when it refuses the file.
#pragma once

#include <cstdint>
#include <string>

#include "quorb/quorb.h"

// Keeps the decoder's diagnostic lines away from the terminal; call once
// before the first open.
void CatchDecoderDiagnostics();

// Null with the reason in error (without the file name) when the file
// cannot be read or the decoder refuses it. The name may also be a video
// inside a holder file or a self-playing program (video_source.h).
Quorb* OpenVideo(const std::string& name, uint32_t flags, uint32_t extraBuffer, std::string* error);
// Closes a handle of OpenVideo and the holder file it was read from.
void CloseVideo(Quorb* handle);

// Present tracks: bit 30 of the rate word and a rate other than 0.
inline bool TrackPresent(const Quorb* handle, int track) {
    uint32_t word = handle->AudioRate[track];
    return (word & QUORB_RATE_PRESENT) && (word & QUORB_RATE_MASK) != 0;
}
