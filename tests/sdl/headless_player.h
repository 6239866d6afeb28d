// The player run to its end without a window (SDL's dummy video driver),
// its sound written by SDL's disk audio driver, and what it left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Played {
    bool ended = false;
    int status = 0;
    std::string errors;  // standard error
    std::string output;  // standard output
};

// directory: the folder the player runs in (empty: the test's own).
Played PlayHeadless(const std::vector<std::string>& arguments, const std::string& soundFile,
                    const std::string& directory = "");

// Ended by itself with this exit status.
bool EndedWith(const Played& played, int status);
inline bool EndedNormally(const Played& played) { return EndedWith(played, 0); }

std::vector<uint8_t> ReadBytes(const std::string& path);

// What the device wrote, less the silence it fills gaps with: the test
// tracks' own samples never hold the 8-bit silence value.
std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& bytes);
// The same at 8 or 16 bits per sample (16-bit silence is a sample of 0).
std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& bytes, uint32_t bits);
