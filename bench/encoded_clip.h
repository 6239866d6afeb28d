// One of our encoder's synthetic clips, coded and opened as the player opens
// a file: through a temporary file, removed as soon as the handle holds all
// of it (preloaded).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "quorb/quorb.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

inline Quorb* OpenSyntheticClip(quorbenc::SyntheticPicture kind, uint32_t width, uint32_t height, uint32_t frames,
                                std::string* error) {
    using namespace quorbenc;
    EncoderInput input = MakeSyntheticInput(kind, {width, height, frames, 1}, -6666, SyntheticSound::Silence, {});
    EncodedFile file;
    if (!EncodeFile(input, &file, error)) return nullptr;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/clip-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0 || write(fd, file.bytes.data(), file.bytes.size()) != ssize_t(file.bytes.size())) {
        *error = "cannot write " + path;
        if (fd >= 0) close(fd), unlink(path.c_str());
        return nullptr;
    }
    close(fd);
    Quorb* handle = QuorbOpen(path.c_str(), QUORB_OPEN_PRELOAD, 0);
    unlink(path.c_str());
    if (!handle) *error = "cannot open the encoded clip";
    return handle;
}
