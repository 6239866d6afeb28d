/*
 * Reads the words after "export" into an ExportOptions and maps between formats, their names and
 * their file extensions. ParseExportOptions works in two passes: a loop takes the options in
 * whatever order they come and collects the remaining words, then the checks that depend on
 * several options run once everything is known. A folder from --to selects batch mode, where the
 * format must be spelled out; otherwise the output's name decides it. The first problem found ends
 * the parse with a message, and the options may then be partly filled.
 */
#include "export_options.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

// The header's extern declaration gives this constant external linkage, so the include above is
// needed for other files to link to it. The ranges and defaults in the text repeat what
// ParseExportOptions enforces and have to change along with it.
const char kExportUsage[] =
    "Usage: quorbdump export FILE OUT [OPTIONS]\n"
    "       quorbdump export --to DIR --format gif|webm|y4m [--jobs N] FILE_OR_DIR...\n"
    "Converts a Quorbel video to a format other programs play. The format is\n"
    "chosen by OUT's extension:\n"
    "  .gif   every frame with its exact colours (a frame's own palette as a\n"
    "         local colour table), delays from the frame time in 10 ms steps,\n"
    "         each frame cut to its changed area; loops when the file has a ring\n"
    "         frame or with --loop. GIF holds no sound.\n"
    "  .webm  VP9 picture at the file's frame rate with the sound track as\n"
    "         48 kHz Opus.\n"
    "  .y4m   raw YUV4MPEG2 picture and the sound track as a WAV file beside it\n"
    "         (OUT with .wav in place of .y4m). OUT '-' writes the Y4M to\n"
    "         standard output and no WAV.\n"
    "FILE may be a self-playing program made by quorbselfplay, or FILE:OFFSET\n"
    "for a video stored at byte OFFSET of a holder file.\n"
    "\n"
    "Options:\n"
    "  --track t          the sound track (0 to 6); default the first present one\n"
    "  --loop             GIF: loop endlessly even without a ring frame\n"
    "  --lossless         WebM: VP9 lossless coding with full chroma\n"
    "  --chroma 420|444   Y4M: chroma subsampling (default 420)\n"
    "  --scaling S        height scaling as for the other commands (default: as\n"
    "                     the file says)\n"
    "  --force            replace outputs that exist already\n"
    "  --to DIR           batch: write one output per file into DIR; files inside\n"
    "                     a folder named on the line (searched recursively for\n"
    "                     .Qrb files) keep their place below it\n"
    "  --format F         batch: gif, webm or y4m\n"
    "  --jobs N           batch: files converted at once (default: one per\n"
    "                     processor)\n"
    "  --help, -h         this text\n"
    "\n"
    "Outputs are written under a temporary name and renamed when complete, so\n"
    "a failed export leaves nothing under the final name. Exit status 0 when\n"
    "every file was converted, 1 when one failed (batch mode goes on with the\n"
    "others and lists the failures at the end), 2 for a wrong command line.\n";

namespace {

// Ignores case, so "CLIP.GIF" matches ".gif". The name must be longer than the ending: a file
// called just ".gif" has no match.
bool EndsWith(const std::string& name, const char* ending) {
    size_t n = std::char_traits<char>::length(ending);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, ending) == 0;
}

// Reads a whole unsigned 32-bit number. Base 0 accepts decimal, hexadecimal with 0x and octal with
// a leading 0, so "0x100000" works and "010" is 8. Signs are refused up front because strtoull
// would accept "-1" and wrap it to a huge value.
bool ParseNumber(const std::string& text, uint32_t* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    // strtoull reports overflow only through errno and leaves it alone on success, so it has to be
    // cleared first.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // Text left over after the digits, as in "12x", fails here, as do values beyond 32 bits.
    if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
    *value = uint32_t(v);
    return true;
}

// Unlike the extensions in FormatOfName, these words must be in lower case.
bool FormatOfWord(const std::string& word, ExportFormat* format) {
    if (word == "gif") *format = ExportFormat::Gif;
    else if (word == "webm") *format = ExportFormat::Webm;
    else if (word == "y4m") *format = ExportFormat::Y4m;
    else return false;
    return true;
}

}  // namespace

bool FormatOfName(const std::string& name, ExportFormat* format) {
    // Standard output has no extension to go by and stands for Y4M.
    if (name == "-") *format = ExportFormat::Y4m;
    else if (EndsWith(name, ".gif")) *format = ExportFormat::Gif;
    else if (EndsWith(name, ".webm")) *format = ExportFormat::Webm;
    else if (EndsWith(name, ".y4m")) *format = ExportFormat::Y4m;
    else return false;
    return true;
}

const char* FormatExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Gif: return ".gif";
    case ExportFormat::Webm: return ".webm";
    case ExportFormat::Y4m: return ".y4m";
    }
    return "";
}

bool ParseExportOptions(int argc, char** argv, ExportOptions* options, std::string* error) {
    *options = ExportOptions{};
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        // Repeated options are no error; the later value replaces the earlier one.
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            options->help = true;
            // Parsing goes on after --help, so a wrong option elsewhere on the line is still
            // reported.
            continue;
        }
        if (word == "--loop") { options->loop = true; continue; }
        if (word == "--lossless") { options->lossless = true; continue; }
        if (word == "--force") { options->force = true; continue; }
        // A lone "-" falls through to the positional words, where it can name standard output. A
        // file whose name starts with a dash has to be written with a path, such as ./-clip.Qrb.
        if (word.size() > 1 && word[0] == '-') {
            // Unknown names are turned away before a value is asked for, so that a mistyped last
            // option is called unknown and not short of a value.
            if (word != "--track" && word != "--chroma" && word != "--scaling" && word != "--to" &&
                word != "--format" && word != "--jobs") {
                *error = "unknown option " + word;
                return false;
            }
            if (i + 1 >= argc) {
                *error = word + " needs a value";
                return false;
            }
            // Takes the next word as it is, even one that starts with a dash: "--track --loop"
            // fails as a bad number.
            std::string text = argv[++i];
            uint32_t value = 0;
            if (word == "--to") {
                options->folder = text;
            } else if (word == "--format") {
                if (!FormatOfWord(text, &options->format)) {
                    *error = "--format must be gif, webm or y4m, not '" + text + "'";
                    return false;
                }
                options->formatGiven = true;
            } else if (word == "--chroma") {
                if (text != "420" && text != "444") {
                    *error = "--chroma must be 420 or 444, not '" + text + "'";
                    return false;
                }
                options->chroma444 = text == "444";
            } else if (!ParseNumber(text, &value)) {
                *error = word + " takes a number, not '" + text + "'";
                return false;
            } else if (word == "--track") {
                if (value > 6) {
                    *error = "--track must be 0 to 6";
                    return false;
                }
                options->track = int32_t(value);
            } else if (word == "--scaling") {
                // Compared as complete field values, since the number is passed on as open flags
                // and not as an index from 0 to 3.
                if (value != 0 && value != 0x100000 && value != 0x200000 && value != 0x300000) {
                    *error = "--scaling must be 0, 0x100000, 0x200000 or 0x300000";
                    return false;
                }
                options->scaling = value;
            } else {
                // Refusing 0 keeps it free to mean that --jobs was not given, which the
                // single-file check below relies on.
                if (value == 0 || value > 256) {
                    *error = "--jobs must be 1 to 256";
                    return false;
                }
                options->jobs = value;
            }
            continue;
        }
        positional.push_back(word);
    }
    // Help needs no file names, so it returns before they are checked.
    if (options->help) return true;
    if (!options->folder.empty()) {
        if (!options->formatGiven) {
            *error = "--to needs --format gif|webm|y4m";
            return false;
        }
        if (positional.empty()) {
            *error = "export --to needs files or folders";
            return false;
        }
        // The words are kept in order and unexamined; whether each is a file or a folder is not
        // decided here.
        options->inputs = positional;
        return true;
    }
    if (options->jobs != 0) {
        *error = "--jobs applies only with --to";
        return false;
    }
    if (positional.size() < 2) {
        *error = positional.empty() ? "export needs a file" : "export needs an output file";
        return false;
    }
    if (positional.size() > 2) {
        *error = "too many arguments: " + positional[2] + " (use --to DIR for many files)";
        return false;
    }
    // RunExport reads inputs[0] without a test, which holds because two positional words are
    // guaranteed at this point.
    options->inputs = {positional[0]};
    options->output = positional[1];
    ExportFormat named;
    if (!FormatOfName(options->output, &named)) {
        *error = "cannot tell the format of " + options->output + " (use .gif, .webm or .y4m)";
        return false;
    }
    // --format is allowed for a single file but has to agree with the name: "--format gif" with
    // out.webm is refused, and so is "--format gif" with "-".
    if (options->formatGiven && named != options->format) {
        *error = "--format disagrees with the extension of " + options->output;
        return false;
    }
    options->format = named;
    return true;
}
