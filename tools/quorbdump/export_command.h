// quorbdump export: the command line after the word "export", one file or
// a batch; returns the exit status.
#pragma once

#include <string>

#include "export_options.h"

int RunExport(int argc, char** argv);

// Converts one input to output in options.format. False with the reason
// (without the input's name); note gets remarks for the terminal.
bool ExportFile(const ExportOptions& options, const std::string& input, const std::string& output,
                std::string* error, std::string* note);

// Batch mode (--to): returns the exit status.
int RunExportBatch(const ExportOptions& options);
