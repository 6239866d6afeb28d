// A check of a file's layout against what the decoder takes on trust: the
// tables and records must lie inside the file, every chunk inside its
// record, palette commands inside their chunk and the palette, audio chunks
// in their track's format. The decoder clamps such faults silently; the
// inspector names them.
#pragma once

#include <string>

// Empty when the layout is sound, else what is wrong (without the file name).
std::string CheckLayout(const std::string& path);

// What the check enforces for one record, for tests: types is the record's
// FrameTypes byte, rateWords the seven audio rate words.
std::string CheckRecord(const unsigned char* record, unsigned long size, unsigned char types,
                        const unsigned int rateWords[7]);
