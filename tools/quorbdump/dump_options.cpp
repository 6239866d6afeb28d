/*
 * Turns the command line into a DumpOptions, or into a message for the user. ParseDumpOptions
 * first goes through the words once, storing options as they come and collecting the others by
 * position, so options may stand before, between or after the command, file and output. Only then
 * does it check that the command is known and has the arguments it needs. Errors are returned as
 * text and nothing is printed here.
 */
#include "dump_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The adjacent pieces join into one string, so each line carries its own newline. The ranges given
// here, such as tracks 0 to 6 and the scaling values, are enforced separately in ParseDumpOptions
// and have to change together with it.
const char kDumpUsage[] =
    "Usage: quorbdump COMMAND FILE [OPTIONS] [OUTPUT]\n"
    "Inspects a Quorbel video file (.Qrb) through the player's own decoder.\n"
    "\n"
    "Commands:\n"
    "  info FILE            the file as stored (--scaling and --loops do not\n"
    "                       apply): one 'Name value' line per figure: Width,\n"
    "                       Height, Frames, FrameRate, FrameTime, Flags, N (table\n"
    "                       entries), TreeBlockSize, TreeSize0..TreeSize3,\n"
    "                       LargestFrame, AverageFrame, PeakRate, PeakFrame; then\n"
    "                       'Buffering preload' or 'Buffering ring R' (the extra\n"
    "                       buffer the player would choose); then one line per\n"
    "                       present track: 'Track t rate R bits B channels C\n"
    "                       compressed 0|1 PrefillSize P'.\n"
    "  md5 FILE             decodes every frame shown into an 8-bit top-down\n"
    "                       buffer (pitch Width, the shown height, zero at first)\n"
    "                       and prints per frame\n"
    "                         frame I video MD5 palette MD5 map HEX rects R\n"
    "                       I: the record decoded (the ring frame is Frames);\n"
    "                       video: the whole buffer; palette: the 768 bytes after\n"
    "                       the frame's palette chunk; map: the change map with\n"
    "                       its terminator; rects: the changed rectangles (mode 0)\n"
    "                       as x,y,w,h;x,y,w,h or '-'. Then per present track\n"
    "                         track t audio MD5 bytes N\n"
    "                       over all its decoded PCM, frame 0's lead included.\n"
    "  frames FILE DIR      writes DIR/frame-00000.png ... one palettised PNG per\n"
    "                       frame shown, with that frame's palette.\n"
    "  audio FILE --track t OUT.wav\n"
    "                       writes track t as WAV (8-bit unsigned or 16-bit\n"
    "                       signed, the track's channels and rate).\n"
    "  check FILE...        walks every record and chunk of each file and prints\n"
    "                       each fault found as 'FILE: fault' ('FILE: no faults'\n"
    "                       when there is none); status 1 when any file has one.\n"
    "  export FILE OUT      converts to GIF, WebM or Y4M by OUT's extension;\n"
    "                       export --to DIR converts many files (see\n"
    "                       quorbdump export --help).\n"
    "\n"
    "Options:\n"
    "  --loops K            play K passes as a looping player does (default 1):\n"
    "                       passes after the first start with the ring frame in\n"
    "                       place of frame 0 when the file has one.\n"
    "  --scaling S          the open flags' height scaling: 0 (as the file says),\n"
    "                       0x100000 (interlace), 0x200000 (double), 0x300000\n"
    "                       (none). Scaled frames are shown at twice the height.\n"
    "  --extra N            extra-buffer size in bytes for the open (default:\n"
    "                       automatic).\n"
    "  --track t            the track (0 to 6) for the audio command.\n"
    "  --help, -h           this text.\n"
    "\n"
    "FILE may be a self-playing program made by quorbselfplay, or FILE:OFFSET\n"
    "for a video stored at byte OFFSET of a holder file.\n"
    "Frames are decoded without sound output and without pacing, none skipped.\n"
    "A file that cannot be opened or is damaged gives a message naming the file\n"
    "and what is wrong, and exit status 1; a wrong command line gives status 2.\n"
    "Damage includes video the decoder would only tolerate: a chunk that ends\n"
    "before its runs do, and runs taking values from a tree the file lacks.\n";

namespace {

// Accepts a whole word as an unsigned 32-bit number and leaves *value untouched on failure. The
// sign test is needed because strtoull accepts a minus and wraps the result around.
bool ParseNumber(const char* text, uint32_t* value) {
    if (!text || !*text || *text == '-' || *text == '+') return false;
    // strtoull reports overflow only through errno and does not clear it on success, so an older
    // error would otherwise look like a bad number.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: 0x100000 is read as hexadecimal, 4096 as decimal and 010 as
    // octal 8.
    unsigned long long v = std::strtoull(text, &end, 0);
    // A rest after the digits, as in 12k, is refused, and so is a value that fits 64 bits but not
    // 32.
    if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
    *value = uint32_t(v);
    return true;
}

// Decides both that a third positional word is required and, when false, that one is refused.
bool NeedsOutput(const std::string& command) {
    return command == "frames" || command == "audio" || command == "thumbnail";
}

}  // namespace

// Starts from the defaults, so nothing from an earlier call remains. On failure the options may be
// partly filled and are not meant to be used.
bool ParseDumpOptions(int argc, char** argv, DumpOptions* options, std::string* error) {
    *options = DumpOptions{};
    std::string positional[3];
    int positionals = 0;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // Parsing goes on after --help, so a bad option elsewhere on the line still gives an
        // error.
        if (word == "--help" || word == "-h") {
            options->help = true;
            continue;
        }
        // A lone "-" is too short to be an option and counts as a positional word.
        if (word.size() > 1 && word[0] == '-') {
            // Names are checked before their values, so an unknown option at the end of the line
            // is called unknown and not short of a value.
            if (word != "--loops" && word != "--scaling" && word != "--extra" && word != "--track" &&
                word != "--size") {
                *error = "unknown option " + word;
                return false;
            }
            if (i + 1 >= argc) {
                *error = word + " needs a value";
                return false;
            }
            uint32_t value = 0;
            // Advancing i consumes the value, which keeps it from being taken for a positional
            // word. A following option is consumed too: "--track --loops" fails because --loops is
            // not a number.
            const char* text = argv[++i];
            if (!ParseNumber(text, &value)) {
                *error = word + " takes a number, not '" + text + "'";
                return false;
            }
            if (word == "--loops") {
                if (value == 0) {
                    *error = "--loops must be at least 1";
                    return false;
                }
                options->loops = value;
            } else if (word == "--scaling") {
                if (value != 0 && value != 0x100000 && value != 0x200000 && value != 0x300000) {
                    *error = "--scaling must be 0, 0x100000, 0x200000 or 0x300000";
                    return false;
                }
                options->scaling = value;
            } else if (word == "--extra") {
                options->extraBuffer = value;
            } else if (word == "--size") {
                if (value == 0 || value > 4096) {
                    *error = "--size must be 1 to 4096";
                    return false;
                }
                options->size = value;
            } else {
                // Only --track is left for this branch, as the list above has refused other names.
                // An option added to that list needs its own branch before this one.
                if (value > 6) {
                    *error = "--track must be 0 to 6";
                    return false;
                }
                options->track = int32_t(value);
            }
            continue;
        }
        // Checked before storing, since positional has room for just the command, file and output.
        if (positionals == 3) {
            *error = "too many arguments: " + word;
            return false;
        }
        positional[positionals++] = word;
    }
    // Help needs no command or file, so it returns before those checks.
    if (options->help) return true;
    if (positionals == 0) {
        *error = "no command given";
        return false;
    }
    options->command = positional[0];
    // The names accepted here are info, md5 and those NeedsOutput knows; check and export are not
    // among them.
    if (options->command != "info" && options->command != "md5" && !NeedsOutput(options->command)) {
        *error = "unknown command " + options->command;
        return false;
    }
    if (positionals < 2) {
        *error = options->command + " needs a file";
        return false;
    }
    options->file = positional[1];
    if (NeedsOutput(options->command)) {
        if (positionals < 3) {
            *error = options->command +
                     (options->command == "frames" ? " needs an output folder" : " needs an output file");
            return false;
        }
        options->output = positional[2];
    } else if (positionals > 2) {
        *error = options->command + " takes no output: " + positional[2];
        return false;
    }
    // The default of -1 means no track was given, and the range check above lets no negative value
    // through.
    if (options->command == "audio" && options->track < 0) {
        *error = "audio needs --track t";
        return false;
    }
    return true;
}
