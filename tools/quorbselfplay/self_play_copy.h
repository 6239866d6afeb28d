// Making a self-playing copy of the player: the video appended to a copy of
// the program file, and ":offset" with any switches written into the
// program's self-play slot, which is found by its two markers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorbselfplay {

constexpr uint32_t kSlotSize = 224;
constexpr uint32_t kSlotTextOffset = 8;
constexpr uint32_t kSlotTextSize = 208;
constexpr uint32_t kSlotEndOffset = 216;

// Where the slot starts in a program file: "SELFPLAY" with "QUORBEL!" 216
// bytes further on. -1 when there is none.
int64_t FindSelfPlaySlot(const std::vector<uint8_t>& program);

// The slot text for a video at offset with these switches (may be empty).
std::string SlotText(uint64_t offset, const std::string& switches);

// program + video, with the slot holding SlotText(program size, switches).
// False with a reason when the program has no empty slot, the video is no
// Quorbel file, or the text does not fit the slot.
bool MakeSelfPlayingCopy(const std::vector<uint8_t>& program, const std::vector<uint8_t>& video,
                         const std::string& switches, std::vector<uint8_t>* copy, std::string* error);

}  // namespace quorbselfplay
