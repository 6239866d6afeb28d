// quorbenc: makes Quorbel video files from PNG frames, WAV sound and the
// built-in synthetic sources.
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "options.h"
#include "png_frames.h"
#include "tools/common/regular_file.h"
#include "tools/encoder/audio_schedule.h"
#include "tools/encoder/synthetic.h"
#include "wav_tracks.h"

namespace {

// Live percentage on a terminal; a line every tenth otherwise, for long
// encodes only.
struct Progress {
    bool enabled;
    bool terminal;
    // No percentage reaches 101, so the first call always differs and is shown.
    uint32_t lastPercent = 101;
};

void ShowProgress(void* context, uint32_t done, uint32_t total) {
    Progress* progress = static_cast<Progress*>(context);
    if (!progress->enabled || total == 0) return;
    // The product is taken in 64 bits, as done * 100 would overflow 32 bits from 42949673 steps
    // on.
    uint32_t percent = uint32_t(uint64_t(done) * 100 / total);
    // Rounding down to tens makes 31 to 39 all 30, so the comparison below lets one line through
    // for each ten.
    if (!progress->terminal) percent -= percent % 10;
    if (percent == progress->lastPercent) return;
    progress->lastPercent = percent;
    // Each record counts as two steps, one in each pass, so the first half of the count is the
    // analysis.
    const char* stage = done * 2 <= total ? "analysing" : "coding";
    if (progress->terminal) {
        std::fprintf(stderr, "\rquorbenc: %-9s %3u%%", stage, percent);
        if (done == total) std::fputc('\n', stderr);
    } else {
        std::fprintf(stderr, "quorbenc: %s %u%%\n", stage, percent);
    }
    std::fflush(stderr);
}

// A file half written when the user stops quorbenc goes, as a failed one
// does; one not yet opened is left as it was.
std::atomic<bool> outputOpened{false};
// A plain array, since a signal handler must not allocate or rely on a string that may be half
// changed or gone.
char outputPath[4096];

// Restoring the default action and raising the signal again ends the process by that signal, so
// the calling shell sees it was stopped and not that it exited normally.
void OnStop(int signal) {
    if (outputOpened) unlink(outputPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RemoveOutputWhenStopped(const std::string& path) {
    // A path too long for the array installs no handler, as a shortened one could name another
    // file to remove.
    if (path.size() >= sizeof outputPath) return;
    // The path is in place before the handlers that read it.
    std::memcpy(outputPath, path.c_str(), path.size() + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, OnStop);
}

bool ReadHolder(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    if (quorbtools::ReadRegularFile(path, bytes, error)) return true;
    *error = "--append-to " + path + ": " + *error;
    return false;
}

std::string TrackText(const quorbenc::TrackFormat& f) {
    return std::to_string(f.rate) + " Hz " + std::to_string(f.bits) + "-bit " +
           (f.channels == 2 ? "stereo" : "mono") + (f.compressed ? " compressed" : " plain");
}

void PrintSummary(const EncodeOptions& o, const quorbenc::EncoderInput& input, const quorbenc::FileSummary& s) {
    uint32_t frameTime = quorbenc::FrameTimeOf(input.settings.frameRate);
    std::printf("%s: %u frames%s, %ux%u", o.output.c_str(), s.frames, o.ring ? " and a ring frame" : "",
                input.settings.width, input.settings.height);
    // The frame time counts units of 10 microseconds, 100000 to the second: 4000 prints as 25.00.
    // Zero means untimed and must not reach the division.
    if (frameTime) {
        std::printf(", %.2f frames per second (FrameRate %d)\n", 100000.0 / frameTime, input.settings.frameRate);
    } else {
        std::printf(", untimed\n");
    }
    std::printf("  bytes: %llu", (unsigned long long)(s.fileBytes));
    if (s.headerOffset) std::printf(" (video at offset %llu)", (unsigned long long)(s.headerOffset));
    std::printf("\n  average frame: %u bytes, largest frame: %u bytes\n", s.averageFrame, s.largestFrame);
    std::printf("  busiest second: %u bytes, from frame %u\n", s.peakRate, s.peakFrame);
    std::printf("  video %llu, sound %llu, palettes %llu bytes; tree block %u bytes\n",
                (unsigned long long)(s.videoBytes), (unsigned long long)(s.audioBytes),
                (unsigned long long)(s.paletteBytes), s.treeBlockSize);
    for (size_t t = 0; t < input.tracks.size(); ++t)
        std::printf("  track %zu: %s\n", t, TrackText(input.tracks[t].format).c_str());
}

// Returns the exit status: 2 for bad options, 1 when loading or encoding fails, 0 for success or
// help.
int Run(int argc, char** argv) {
    EncodeOptions o;
    std::string error;
    if (!ParseOptions(argc, argv, &o, &error)) {
        std::fprintf(stderr, "quorbenc: %s\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }

    quorbenc::EncoderInput input;
    input.settings.frameRate = o.frameRateField;
    input.settings.threads = WorkerThreads(o);
    PngFrames pngFrames;
    uint32_t frameTime = quorbenc::FrameTimeOf(o.frameRateField);
    uint32_t frames = 0;
    if (o.synthetic) {
        frames = o.frames;
        if (!frames) {
            // Untimed pictures are counted as 15 a second. Two seconds at a frame time of 4000
            // make 50 frames, and a very short length still makes one.
            double perSecond = frameTime ? 100000.0 / frameTime : 15.0;
            frames = uint32_t(std::max(1.0, std::round(o.seconds * perSecond)));
        }
    } else {
        frames = uint32_t(o.pngFiles.size());
    }

    // The sound is read or made while the PNG frames are, on a thread of its own.
    std::string soundError;
    // While it runs, this thread alone touches input.tracks and soundError, and the main one keeps
    // to input.settings, input.frames and error. That split is what stands in for a lock, so
    // neither side may use the other's before the join.
    auto makeSound = [&] {
        for (const std::string& wav : o.wavFiles) {
            quorbenc::EncoderTrack track;
            if (!ReadWavTrack(wav, !o.plainSound, &track, &soundError)) return;
            input.tracks.push_back(std::move(track));
        }
        if (o.syntheticSound) {
            uint64_t duration = uint64_t(frameTime) * frames;  // in 10 microsecond units
            for (uint32_t t = 0; t < o.tracks; ++t) {
                quorbenc::EncoderTrack track;
                track.format = {o.soundRate, uint8_t(o.soundBits), uint8_t(o.soundChannels), !o.plainSound};
                // One second more than the pictures last: 150 frames of 4000 are 600000 units, or
                // 132300 sample frames at 22050 Hz, and 22050 are added. Untimed video has
                // duration 0 and gets just that second.
                uint32_t sampleFrames = uint32_t(duration * o.soundRate / 100000 + o.soundRate);
                // The track number shifts the seed, so each track is made from a different one.
                track.pcm = quorbenc::MakeSyntheticSound(o.sound, track.format, sampleFrames, o.seed + t);
                input.tracks.push_back(std::move(track));
            }
        }
    };
    std::thread sound(makeSound);
    bool loaded = true;
    if (o.synthetic) {
        input.settings.width = o.width;
        input.settings.height = o.height;
        input.frames = quorbenc::MakeSyntheticFrames(o.picture, {o.width, o.height, frames, o.seed});
    } else if ((loaded = pngFrames.Load(o, input.settings.threads, &error))) {
        input.settings.width = pngFrames.Width();
        input.settings.height = pngFrames.Height();
        input.settings.threads = pngFrames.Threads();
    }
    // Joined before any return, as destroying a running std::thread ends the program. Only from
    // here on may soundError and the tracks be read.
    sound.join();
    if (!loaded || !soundError.empty()) {
        std::fprintf(stderr, "quorbenc: %s\n", (loaded ? soundError : error).c_str());
        return 1;
    }
    input.settings.scaling = o.scaling;
    input.settings.ringFrame = o.ring;
    input.settings.leadFrames = o.leadFrames;
    if (!o.holder.empty() && !ReadHolder(o.holder, &input.settings.holder, &error)) {
        std::fprintf(stderr, "quorbenc: %s\n", error.c_str());
        return 1;
    }
    // Records are two steps each; short encodes need no progress.
    bool terminal = isatty(fileno(stderr));
    // Without a terminal, progress is shown only from 300 frames on.
    Progress progress{!o.quiet && (terminal || frames >= 300), terminal};
    input.settings.progress = ShowProgress;
    input.settings.progressContext = &progress;

    std::filesystem::path parent = std::filesystem::path(o.output).parent_path();
    std::error_code ignored;
    // A failure here is not reported; the encoder still tries the output path.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    // PNG frames are read from where they wait, the file written as it is coded.
    quorbenc::EncodedFile file;
    quorbenc::MemoryFrames syntheticFrames(input.frames);
    // The cast gives both choices the same base type, so the reference binds to the chosen object
    // itself.
    const quorbenc::FrameSource& source = o.synthetic ? static_cast<const quorbenc::FrameSource&>(syntheticFrames)
                                                      : pngFrames;
    RemoveOutputWhenStopped(o.output);
    const bool encoded = quorbenc::EncodeFramesToPath(input.settings, source, input.tracks, o.output.c_str(), &file,
                                                      &error, &outputOpened);
    // From here a stop signal no longer removes the output, so a finished file survives one that
    // arrives during the summary.
    outputOpened = false;
    if (!encoded) {
        std::fprintf(stderr, "quorbenc: %s: %s\n", o.output.c_str(), error.c_str());
        // The hint hangs on the number in the error's text, so rewording that message would lose
        // it.
        if (error.find("65536") != std::string::npos)
            std::fprintf(stderr, "quorbenc: fewer colours help (for PNG frames: --colours 255 or less)\n");
        return 1;
    }
    if (!o.quiet) PrintSummary(o, input, file.summary);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
