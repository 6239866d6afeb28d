// What the player and the DISPDIB library say to each other: the library's
// window class and the messages its window takes. All but the close are
// WM_COPYDATA with wParam 0; the identifier goes in the copy-data record.
#pragma once

#include <cstdint>

namespace dispdib {

constexpr const char* kWindowClass = "DisplayDibWindow";
constexpr const char* kLibrary = "DISPDIB.DLL";

// Open the mode with a DIB header and the palette indices 0 to 255.
constexpr uint32_t kOpen320x240 = 0x8AD50400;
constexpr uint32_t kOpen320x200 = 0x8AD10400;
// The same block with the colours (blue, green, red, 0) in its colour area.
constexpr uint32_t kPalette320x240 = 0x8AC50400;
constexpr uint32_t kPalette320x200 = 0x8AC10400;
// A frame: width x height bytes, in the row order of the last header.
constexpr uint32_t kFrame = 0x0A500401;
// A plain message (wParam 0, lParam 0): leave the mode.
constexpr uint32_t kCloseMessage = 0x0402;

// The header and palette block the open and palette messages carry.
constexpr uint32_t kHeaderBytes = 40;
constexpr uint32_t kHeaderAndColors = kHeaderBytes + 256 * 4;

// The direct mode's display memory: 320 x 200 bytes, top row first.
constexpr uint32_t kDirectBytes = 320 * 200;
// Its address: 0xB0000 on systems older than major version 4.
inline uintptr_t DisplayMemoryAddress(uint32_t majorVersion) {
    return majorVersion < 4 ? 0xB0000 : 0xA0000;
}

}  // namespace dispdib
