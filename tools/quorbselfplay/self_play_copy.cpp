/*
 * Builds the bytes of the copy in memory; reading and writing the files is left to the caller.
 * MakeSelfPlayingCopy checks the slot, its first text byte, the video's size and magic, and the
 * length of the new text before it touches the output. A refusal therefore sets only the error
 * string and leaves the copy vector as it was.
 */
#include "tools/quorbselfplay/self_play_copy.h"

#include <cstring>

namespace quorbselfplay {

namespace {

constexpr char kStartMarker[] = "SELFPLAY";
constexpr char kEndMarker[] = "QUORBEL!";
constexpr uint8_t kMagic[4] = {'Q', 'R', 'B', '2'};
constexpr uint32_t kHeaderSize = 104;

}  // namespace

int64_t FindSelfPlaySlot(const std::vector<uint8_t>& program) {
    if (program.size() < kSlotSize) return -1;
    // The last position tried is size - 224, where the end marker's 8 bytes finish exactly at the
    // end of the file. The first match wins.
    for (size_t at = 0; at + kSlotSize <= program.size(); ++at) {
        if (std::memcmp(program.data() + at, kStartMarker, 8) == 0 &&
            std::memcmp(program.data() + at + kSlotEndOffset, kEndMarker, 8) == 0)
            return int64_t(at);
    }
    return -1;
}

std::string SlotText(uint64_t offset, const std::string& switches) {
    std::string text = ":" + std::to_string(offset);
    if (!switches.empty()) text += " " + switches;
    return text;
}

bool MakeSelfPlayingCopy(const std::vector<uint8_t>& program, const std::vector<uint8_t>& video,
                         const std::string& switches, std::vector<uint8_t>* copy, std::string* error) {
    int64_t slot = FindSelfPlaySlot(program);
    if (slot < 0) {
        *error = "the program file has no self-play slot";
        return false;
    }
    // Slot text starts with ':', so a copy made here is refused when it is passed in as the
    // program.
    if (program[size_t(slot) + kSlotTextOffset] != 0) {
        *error = "the program file already plays a video of its own";
        return false;
    }
    if (video.size() < kHeaderSize || std::memcmp(video.data(), kMagic, 4) != 0) {
        *error = "the video is not a Quorbel file";
        return false;
    }
    // The video goes directly behind the program, so the program's size is its offset: 1000 bytes
    // with "/L" give ":1000 /L".
    std::string text = SlotText(program.size(), switches);
    // At most 207 characters pass, so a zero byte always ends the text.
    if (text.size() >= kSlotTextSize) {
        *error = "the switches do not fit the self-play slot (" + std::to_string(kSlotTextSize - 1) + " bytes)";
        return false;
    }
    *copy = program;
    std::memset(copy->data() + slot + kSlotTextOffset, 0, kSlotTextSize);
    std::memcpy(copy->data() + slot + kSlotTextOffset, text.data(), text.size());
    copy->insert(copy->end(), video.begin(), video.end());
    return true;
}

}  // namespace quorbselfplay
