// The commands of quorbdump. Each writes its results to out and returns
// false with error set (without the file name) when the file cannot be
// opened, is damaged or the output cannot be written.
#pragma once

#include <cstdio>
#include <string>

#include "dump_options.h"

bool RunInfo(const DumpOptions& options, std::FILE* out, std::string* error);
bool RunMd5(const DumpOptions& options, std::FILE* out, std::string* error);
bool RunFrames(const DumpOptions& options, std::FILE* out, std::string* error);
bool RunAudio(const DumpOptions& options, std::FILE* out, std::string* error);
bool RunThumbnail(const DumpOptions& options, std::FILE* out, std::string* error);
