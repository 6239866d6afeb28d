#include "player/self_play.h"

#include <cstring>

#include "player/command_line.h"

// Kept whole in the program file by the linker and the optimiser alike:
// the copying tool finds it there by its markers.
#if defined(__GNUC__)
__attribute__((used))
#endif
volatile char SelfPlaySlot[kSelfPlaySlotSize] = {
    'S', 'E', 'L', 'F', 'P', 'L', 'A', 'Y',
    // 208 bytes of text follow, all zero here; the end marker closes the slot.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    'Q', 'U', 'O', 'R', 'B', 'E', 'L', '!',
};

static_assert(kSelfPlayTextOffset + kSelfPlayTextSize == kSelfPlayEndOffset, "slot layout");
static_assert(kSelfPlayEndOffset + 8 == kSelfPlaySlotSize, "slot layout");

void ReadSelfPlayText(char* text) {
    uint32_t i = 0;
    // The last byte stays a terminator even if a tool filled every byte.
    for (; i + 1 < kSelfPlayTextSize; ++i) {
        char c = SelfPlaySlot[kSelfPlayTextOffset + i];
        if (c == 0) break;
        text[i] = c;
    }
    text[i] = 0;
}

bool WriteSelfPlayText(const char* text) {
    size_t length = std::strlen(text);
    if (length >= kSelfPlayTextSize) return false;
    for (uint32_t i = 0; i < kSelfPlayTextSize; ++i)
        SelfPlaySlot[kSelfPlayTextOffset + i] = i < length ? text[i] : 0;
    return true;
}

int32_t ApplySelfPlaySlot(const char* commandText, char* combined) {
    ReadSelfPlayText(combined);
    if (combined[0] == 0) return 0;
    if (!ParseSwitches(combined)) return -1;
    size_t slotLength = std::strlen(combined);
    size_t commandLength = std::strlen(commandText);
    // The joined text must fit the slot's storage; longer input is refused.
    if (slotLength + 1 + commandLength >= kSelfPlayTextSize) {
        ShowUsage();
        return -1;
    }
    combined[slotLength] = ' ';
    std::memcpy(combined + slotLength + 1, commandText, commandLength + 1);
    return 1;
}
