/*
 * Turns the command line into a filled EncodeOptions, or into one message saying what is wrong
 * with it. ParseOptions walks the arguments once, storing each option as it is met with the help
 * of the small parsers above it, and then checks the combination and derives the stored frame
 * rate. Those closing checks need the whole line read, because options and file names may come in
 * any order. Failures travel as a false return with the text in *error; nothing is printed here.
 * WorkerThreads works on the finished options and turns a thread count of 0 into a real one.
 */
#include "options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sched.h>

namespace {

// Returns false whatever the text, so that a caller can set the message and leave in one
// statement: return Fail(error, ...).
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Takes decimal text only when the whole of it is a number within low to high, both included. On
// failure *value keeps what it had, so a default already there survives.
bool ParseUnsigned(const char* text, uint32_t low, uint32_t high, uint32_t* value) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    // For empty text strtoul stops at once on the final zero, which looks like a complete parse,
    // hence the separate test of *text. For "12x" end is left on the x and the text is refused.
    if (!*text || *end || v < low || v > high) return false;
    *value = uint32_t(v);
    return true;
}

bool ParseNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // The range is tested as a negated "inside" because strtod also reads "nan": each comparison
    // with NaN is false, so v < low || v > high would let it through. "inf" fails against a finite
    // high.
    if (!*text || *end || !(v >= low && v <= high)) return false;
    *value = v;
    return true;
}

}  // namespace

// Zero stands for "not given", which --threads itself cannot produce, as it accepts 1 and up.
uint32_t WorkerThreads(const EncodeOptions& options) {
    if (options.threads) return options.threads;
    // The processors this process may run on (taskset, containers), not all the machine's.
    unsigned processors = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    // When the call fails the count from hardware_concurrency stands. That one may be 0 if the
    // number is unknown, and the clamp below then makes it 1.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = unsigned(CPU_COUNT(&allowed));
    return std::clamp(processors, 1u, quorbenc::kMaxThreads);
}

// The text is a string literal, so the caller must not free it. Its ranges and defaults are
// written out by hand: a change to a limit in ParseOptions, to a default in EncodeOptions or to
// kMaxThreads has to be repeated here.
const char* UsageText() {
    return "usage: quorbenc [options] [FRAME.png ...] OUTPUT.Qrb\n"
           "\n"
           "Makes a Quorbel video file from PNG frames (in the order given) or from a\n"
           "built-in synthetic source, with up to seven sound tracks.\n"
           "\n"
           "Pictures:\n"
           "  --synthetic NAME       make the frames: sprites, cycle (palette cycling),\n"
           "                         scroll or noise, instead of reading PNG files\n"
           "  --size WxH             synthetic frame size (default 320x240)\n"
           "  --frames N             number of synthetic frames (default: --seconds)\n"
           "  --seconds S            synthetic length in seconds (default 10)\n"
           "  --seed N               seed of the synthetic sources (default 1)\n"
           "  --palette MODE         palette of true-colour PNGs: frame (one per frame),\n"
           "                         scene (one per scene, default) or single (one for\n"
           "                         the whole file); palettised PNGs keep their own\n"
           "  --scene-threshold X    mean colour change (0-255) that starts a new scene\n"
           "                         (default 40)\n"
           "  --dither               dither when reducing true colour to 256 colours\n"
           "  --colours N            reduce true colour to at most N colours, 2-256\n"
           "                         (default 256)\n"
           "  --quantise-speed N     speed of that reduction, 1 (slowest, best colours)\n"
           "                         to 10 (fastest) (default 6)\n"
           "  --threads N            threads reading, reducing and coding frames, 1-16\n"
           "                         (default: one per processor, at most 16); the\n"
           "                         file is the same for any number\n"
           "\n"
           "Timing and layout:\n"
           "  --fps N                frames per second (default 15; 0: untimed)\n"
           "  --frame-rate-field V   the header's FrameRate as stored: milliseconds when\n"
           "                         positive, negated hundredths of a ms when negative\n"
           "  --interlace            show at double height, every other line\n"
           "  --double               show at double height, every line twice\n"
           "  --ring                 add a ring frame (last frame back to the first)\n"
           "  --append-to FILE       write FILE's bytes first, the video after them\n"
           "\n"
           "Sound:\n"
           "  --wav FILE             add a track from a WAV file (8 or 16 bit, mono or\n"
           "                         stereo, any rate); may be given up to 7 times\n"
           "  --sound NAME           add synthetic sound: tone, chirp, noise or silence\n"
           "  --tracks N             number of synthetic tracks, 1-7 (default 1)\n"
           "  --sound-rate HZ        synthetic track rate (default 22050)\n"
           "  --sound-bits 8|16      synthetic track sample size (default 16)\n"
           "  --sound-channels 1|2   synthetic track channels (default 2)\n"
           "  --plain-sound          store PCM as it is instead of delta-coding it\n"
           "  --lead-frames N        frames' worth of sound in the first frame\n"
           "                         (default: one second's frames plus one; the\n"
           "                         player's sound buffer holds a second and two frames)\n"
           "\n"
           "Other:\n"
           "  --quiet                no progress or summary\n"
           "  --help                 this text\n"
           "\n"
           "Example: quorbenc --synthetic sprites --sound tone demo/demo.Qrb\n";
}

// Fields of *o whose options are absent keep the values the caller passed in. A repeated option
// overrides the earlier one, except --wav, which adds a track each time. After a false return *o
// may be partly filled.
bool ParseOptions(int argc, char** argv, EncodeOptions* o, std::string* error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option has to be named both in one of these two tables and in the chain of
        // comparisons below. Missing from the tables, it is refused as unknown; missing from the
        // chain, it ends up among the file names.
        static const char* const kValueOptions[] = {
            "--synthetic", "--size", "--frames", "--seconds", "--seed", "--palette", "--scene-threshold",
            "--fps", "--frame-rate-field", "--append-to", "--wav", "--sound", "--tracks", "--sound-rate",
            "--sound-bits", "--sound-channels", "--lead-frames", "--colours", "--quantise-speed", "--threads"};
        static const char* const kFlags[] = {"--help", "-h", "--quiet", "--ring", "--interlace",
                                             "--double", "--dither", "--plain-sound"};
        bool takesValue = false, isFlag = false;
        for (const char* name : kValueOptions) takesValue = takesValue || arg == name;
        for (const char* name : kFlags) isFlag = isFlag || arg == name;
        // A lone "-" passes as a file name. A file whose name begins with a dash has to be given
        // with a folder, as in ./-a.png. Option values do not come through this test, so
        // "--frame-rate-field -6666" works.
        if (arg.size() > 1 && arg[0] == '-' && !takesValue && !isFlag)
            return Fail(error, "unknown option " + arg + " (see --help)");
        // Stays null for flags, so only the branches of options listed in kValueOptions may read
        // it.
        const char* v = nullptr;
        if (takesValue) {
            if (i + 1 >= argc) return Fail(error, arg + " needs a value");
            // The next argument is taken whatever it looks like: "--wav --quiet" names a file
            // called --quiet. Advancing i keeps the loop from seeing the value again.
            v = argv[++i];
        }
        if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--quiet") {
            o->quiet = true;
        } else if (arg == "--ring") {
            o->ring = true;
        } else if (arg == "--interlace") {
            o->scaling = quorbenc::HeightScaling::Interlace;
        } else if (arg == "--double") {
            o->scaling = quorbenc::HeightScaling::Double;
        } else if (arg == "--dither") {
            o->dither = true;
        } else if (arg == "--plain-sound") {
            o->plainSound = true;
        } else if (arg == "--synthetic") {
            o->synthetic = true;
            if (!quorbenc::SyntheticPictureByName(v, &o->picture))
                return Fail(error, std::string("unknown synthetic source '") + v + "' (sprites, cycle, scroll, noise)");
        } else if (arg == "--size") {
            unsigned w = 0, h = 0;
            char tail = 0;
            // The %c is there to catch trailing text: "320x240" converts two items and passes,
            // "320x240p" converts three and "320" one, and both are refused.
            if (std::sscanf(v, "%ux%u%c", &w, &h, &tail) != 2 || w < 4 || h < 4 || w > 4096 || h > 4096)
                return Fail(error, std::string("--size wants WIDTHxHEIGHT from 4x4 to 4096x4096, not '") + v + "'");
            o->width = w;
            o->height = h;
        } else if (arg == "--frames") {
            // Starting at 1 keeps 0 free to mean that the number of frames was not given.
            if (!ParseUnsigned(v, 1, 1000000, &o->frames)) return Fail(error, "--frames wants 1 to 1000000");
        } else if (arg == "--seconds") {
            if (!ParseNumber(v, 0.001, 100000, &o->seconds)) return Fail(error, "--seconds wants a positive number");
        } else if (arg == "--seed") {
            if (!ParseUnsigned(v, 0, 0xFFFFFFFFu, &o->seed)) return Fail(error, "--seed wants a number");
        } else if (arg == "--palette") {
            std::string mode = v;
            if (mode == "frame") o->paletteMode = PaletteMode::PerFrame;
            else if (mode == "scene") o->paletteMode = PaletteMode::PerScene;
            else if (mode == "single") o->paletteMode = PaletteMode::Single;
            else return Fail(error, "--palette wants frame, scene or single");
        } else if (arg == "--scene-threshold") {
            if (!ParseNumber(v, 0, 255, &o->sceneThreshold)) return Fail(error, "--scene-threshold wants 0 to 255");
        } else if (arg == "--fps") {
            if (!ParseNumber(v, 0, 100000, &o->fps)) return Fail(error, "--fps wants 0 to 100000");
        } else if (arg == "--frame-rate-field") {
            char* end = nullptr;
            long field = std::strtol(v, &end, 10);
            // The range is symmetric, leaving out -2147483648, so the stored value can be negated
            // within 32 bits.
            if (!*v || *end || field < -2147483647L || field > 2147483647L)
                return Fail(error, "--frame-rate-field wants a 32-bit number");
            o->frameRateField = int32_t(field);
            // A flag of its own is needed because 0 is a valid field value. Once set, the rate
            // from --fps no longer decides the field, whichever option came first.
            o->frameRateFieldGiven = true;
        } else if (arg == "--append-to") {
            o->holder = v;
        } else if (arg == "--wav") {
            o->wavFiles.push_back(v);
        } else if (arg == "--sound") {
            o->syntheticSound = true;
            if (!quorbenc::SyntheticSoundByName(v, &o->sound))
                return Fail(error, std::string("unknown sound '") + v + "' (tone, chirp, noise, silence)");
        } else if (arg == "--tracks") {
            if (!ParseUnsigned(v, 1, 7, &o->tracks)) return Fail(error, "--tracks wants 1 to 7");
        } else if (arg == "--sound-rate") {
            if (!ParseUnsigned(v, 1, 0xFFFFFF, &o->soundRate)) return Fail(error, "--sound-rate wants 1 to 16777215");
        } else if (arg == "--threads") {
            if (!ParseUnsigned(v, 1, quorbenc::kMaxThreads, &o->threads)) return Fail(error, "--threads wants 1 to 16");
        } else if (arg == "--sound-bits") {
            // The range alone would let 9 to 15 through, hence the second test.
            if (!ParseUnsigned(v, 8, 16, &o->soundBits) || (o->soundBits != 8 && o->soundBits != 16))
                return Fail(error, "--sound-bits wants 8 or 16");
        } else if (arg == "--sound-channels") {
            if (!ParseUnsigned(v, 1, 2, &o->soundChannels)) return Fail(error, "--sound-channels wants 1 or 2");
        } else if (arg == "--colours") {
            if (!ParseUnsigned(v, 2, 256, &o->colours)) return Fail(error, "--colours wants 2 to 256");
        } else if (arg == "--quantise-speed") {
            if (!ParseUnsigned(v, 1, 10, &o->quantiseSpeed)) return Fail(error, "--quantise-speed wants 1 to 10");
        } else if (arg == "--lead-frames") {
            if (!ParseUnsigned(v, 1, 100000, &o->leadFrames)) return Fail(error, "--lead-frames wants 1 to 100000");
        } else {
            positional.push_back(arg);
        }
    }
    // Help is answered before the checks below, so "--help" needs no output file. The loop has
    // finished by now, so a bad option anywhere on the line still fails.
    if (o->help) return true;
    if (positional.empty()) return Fail(error, "no output file given (see --help)");
    // The last name is the output and those before it are the frames, in order: "a.png b.png
    // out.Qrb" has two frames. It must be popped before the rest are copied to pngFiles.
    o->output = positional.back();
    positional.pop_back();
    o->pngFiles = positional;
    if (o->synthetic && !o->pngFiles.empty()) return Fail(error, "give either PNG frames or --synthetic, not both");
    if (!o->synthetic && o->pngFiles.empty()) return Fail(error, "no frames: give PNG files or --synthetic NAME");
    // The tracks field is 1 by default, so it counts only when --sound was given. Five WAV files
    // with --sound and --tracks 3 make 8 and are refused.
    uint32_t tracks = uint32_t(o->wavFiles.size()) + (o->syntheticSound ? o->tracks : 0);
    if (tracks > 7) return Fail(error, "a file holds at most 7 sound tracks");
    if (!o->frameRateFieldGiven) {
        // Handled apart to avoid dividing by zero; a field of 0 means untimed.
        if (o->fps == 0) {
            o->frameRateField = 0;
        } else {
            double hundredths = 100000.0 / o->fps;
            // Less than one hundredth would be cut to 0 below and turn a timed file into an
            // untimed one.
            if (hundredths < 1) return Fail(error, "--fps is too high (at most 100000)");
            double ms = 1000.0 / o->fps;
            // A whole number of milliseconds is stored as it is, anything else as negated
            // hundredths, cut rather than rounded. 25 frames per second give 40 ms and store 40;
            // 15 give 66.67 ms, or 6666.67 hundredths, and store -6666. The tolerance absorbs the
            // rounding error of the division.
            o->frameRateField = std::fabs(ms - std::round(ms)) < 1e-9 ? int32_t(std::lround(ms))
                                                                     : -int32_t(hundredths);
        }
    }
    // The field is tested, not fps, since either option can make it 0: "--fps 0" with a nonzero
    // --frame-rate-field may have sound, while "--frame-rate-field 0" may not.
    if (tracks > 0 && o->frameRateField == 0) return Fail(error, "sound needs a frame rate (--fps above 0)");
    return true;
}
