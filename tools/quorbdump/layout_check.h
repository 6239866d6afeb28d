// A check of a file's layout against what the decoder takes on trust: the
// tables and records must lie inside the file, every chunk inside its
// record, palette commands inside their chunk and the palette, audio chunks
// in their track's format. The decoder clamps such faults silently; the
// inspector names them.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Empty when the layout is sound, else what is wrong (without the file name).
// The name may also be a video inside a holder file or a self-playing
// program (video_source.h).
std::string CheckLayout(const std::string& name);

// Every fault, up to most of them: each faulty record's first one, then a
// fault of the file's frame of header and tables, which ends the check.
std::vector<std::string> LayoutFaults(const std::string& path, size_t most);

// The walk under both: a fault of a record goes to recordFault, which says
// whether to go on; a fault that ends the walk is returned.
std::string CheckFileLayout(const std::string& path, const std::function<bool(const std::string&)>& recordFault);

// What the check enforces for one record, for tests: types is the record's
// FrameTypes byte, rateWords the seven audio rate words.
std::string CheckRecord(const unsigned char* record, unsigned long size, unsigned char types,
                        const unsigned int rateWords[7]);
