/*
 * Turns one Quorbel video into a GIF, WebM or Y4M file and reports the outcome on the terminal.
 * RunExport parses the command line, hands a folder job to RunExportBatch and a single file to
 * ExportFile. There the input is checked and opened, its properties are gathered in an
 * ExportSource, and WalkFrames drives the chosen exporter through callbacks for pictures and
 * sound. The output goes to a StagedOutput, which takes its final name only after the exporter has
 * finished. Errors travel back as strings, and only RunExport adds the input's name to them.
 */
#include "export_command.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "exporter.h"
#include "frame_walk.h"
#include "layout_check.h"
#include "open_video.h"

namespace {

// A file without frame timing plays as fast as it decodes; other formats
// need a rate, and this one keeps its frames visible.
constexpr uint32_t kUntimedFrameTime = 10000;

// A new format needs its case here: ExportFile uses the result without testing for null.
std::unique_ptr<Exporter> MakeExporter(const ExportOptions& options, StagedOutput& out) {
    switch (options.format) {
    case ExportFormat::Gif: return MakeGifExporter(options, out);
    case ExportFormat::Webm: return MakeWebmExporter(options, out);
    case ExportFormat::Y4m: return MakeY4mExporter(options, out);
    }
    return nullptr;
}

// Fills in the sound fields of source. With asked below 0 the lowest present track wins, and a
// file with no track at all is still a success with those fields left as they were. An explicitly
// asked track that is absent is an error instead.
bool ChooseTrack(const Quorb* h, int32_t asked, ExportSource* source, std::string* error) {
    // Covers every track whatever was asked for, since GifExporter uses anyTrack to tell the user
    // that sound was dropped.
    for (int t = 0; t < QUORB_TRACKS; ++t) source->anyTrack |= TrackPresent(h, t);
    int track = asked;
    if (track < 0) {
        for (int t = 0; t < QUORB_TRACKS && track < 0; ++t)
            if (TrackPresent(h, t)) track = t;
        if (track < 0) return true;
    } else if (!TrackPresent(h, track)) {
        *error = "has no track " + std::to_string(track);
        return false;
    }
    // One word packs the sample rate together with flag bits for stereo and 16-bit samples;
    // without a flag the track counts as mono or 8-bit.
    uint32_t word = h->AudioRate[track];
    source->track = track;
    source->rate = word & QUORB_RATE_MASK;
    source->channels = (word & QUORB_RATE_STEREO) ? 2 : 1;
    source->bits = (word & QUORB_RATE_16BIT) ? 16 : 8;
    return true;
}

// Frames done on one terminal line, for a person waiting on a long export.
class ProgressLine {
public:
    explicit ProgressLine(uint32_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() {
        // Returns to the start of the line and erases it, so that the messages RunExport prints
        // next do not run into the counter.
        if (shown_ && drawn_) std::fputs("\r\033[K", stderr);
    }
    void Frame(uint32_t done) {
        // Draws at multiples of 16 and at the last frame: for 100 frames that is 16, 32 and so on
        // to 96, then 100.
        if (!shown_ || (done % 16 != 0 && done != total_)) return;
        std::fprintf(stderr, "\rexporting frame %u of %u", done, total_);
        drawn_ = true;
    }

private:
    uint32_t total_;
    bool shown_, drawn_ = false;
};

}  // namespace

bool ExportFile(const ExportOptions& options, const std::string& input, const std::string& output,
                std::string* error, std::string* note) {
    *error = CheckLayout(input);
    if (!error->empty()) return false;
    PrepareUnpacedOpen();
    Quorb* h = OpenVideo(input, WalkOpenFlags(options.scaling), 0xFFFFFFFFu, error);
    if (!h) return false;
    // Closes the video on each of the returns below.
    struct Closer {
        Quorb* h;
        ~Closer() { CloseVideo(h); }
    } closer{h};

    ExportSource source;
    source.width = h->Width;
    source.height = h->Height;
    source.frames = h->Frames;
    source.ringFrame = (h->Flags & QUORB_FLAG_RING_FRAME) != 0;
    if (!ChooseTrack(h, options.track, &source, error)) return false;
    // The walk opens with the frame rate overridden to 0; the file's own
    // timing is read from its header.
    int32_t rate = 0;
    {
        // A second, short-lived handle, opened with no flags and closed as soon as the two timing
        // fields are read.
        Quorb* timing = OpenVideo(input, 0, 0xFFFFFFFFu, error);
        if (!timing) return false;
        source.frameTime = timing->FrameTime;
        rate = timing->FrameRate;
        CloseVideo(timing);
    }
    if (source.frameTime == 0) {
        source.frameTime = kUntimedFrameTime;
        *note += "the file has no frame timing (FrameRate " + std::to_string(rate) +
                 "); exported at 10 frames per second\n";
    }

    StagedOutput out;
    // Opened only after the input has passed its checks, so a rejected input creates no temporary
    // file. The exporter is declared after out and so destroyed before it, while the file it may
    // still write to is open.
    if (!out.Open(output, options.force, error)) return false;
    std::unique_ptr<Exporter> exporter = MakeExporter(options, out);
    if (!exporter->Begin(source, error)) return false;
    ProgressLine progress(source.frames);
    FrameWalk walk;
    walk.frame = [&](const ShownFrame& frame, std::string* fault) {
        // shown counts from 0, the progress line from 1.
        progress.Frame(frame.shown + 1);
        return exporter->Frame(frame, fault);
    };
    walk.audio = [&](int track, const uint8_t* pcm, uint32_t bytes, std::string* fault) {
        // Sound of other tracks is skipped by returning true, which lets the walk go on.
        return track != source.track || exporter->Sound(pcm, bytes, fault);
    };
    if (!WalkFrames(h, walk, error)) return false;
    // Finish comes first because it can still write, as GIF does when it closes; Commit then
    // flushes and renames.
    if (!exporter->Finish(error) || !out.Commit(error)) return false;
    *note += exporter->Note();
    return true;
}

int RunExport(int argc, char** argv) {
    // A write past the file size limit then fails like one on a full disk,
    // with a message and the temporary file removed.
    std::signal(SIGXFSZ, SIG_IGN);
    ExportOptions options;
    std::string error;
    if (!ParseExportOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quorbdump: %s (try quorbdump export --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kExportUsage, stdout);
        return 0;
    }
    if (!options.folder.empty()) return RunExportBatch(options);
    const std::string& input = options.inputs[0];
    std::string note;
    bool done = ExportFile(options, input, options.output, &error, &note);
    std::FILE* remarks = options.output == "-" ? stderr : stdout;
    // Prints one line per remark, even when the export failed. The split relies on each remark
    // ending in a newline.
    for (size_t at = 0, end; at < note.size(); at = end + 1) {
        end = note.find('\n', at);
        std::fprintf(stderr, "quorbdump: %s: %s\n", input.c_str(), note.substr(at, end - at).c_str());
    }
    if (!done) {
        std::fprintf(stderr, "quorbdump: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (options.output != "-") std::fprintf(remarks, "%s written\n", options.output.c_str());
    return 0;
}
