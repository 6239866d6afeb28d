// Batch export: every file named, and every .Qrb file below the folders
// named, converted into one folder by child runs of this program (the
// decoder keeps process-wide state, so parallel work needs processes).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "export_command.h"
#include "video_source.h"

// Handed to posix_spawn so that the children run with this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// One conversion to make. bytes serves only the progress estimate and stays 0 when the input
// cannot be resolved.
struct Job {
    std::string input, output;
    uint64_t bytes = 0;
    std::string fault;  // set before the run: the job is not run
};

// A child at work. pipe is the read end of its standard error and has to be closed by the main
// loop, which also reaps pid; job is an index into the job list.
struct Running {
    pid_t pid = -1;
    int pipe = -1;
    size_t job = 0;
    std::string err;
};

bool IsQuorbelName(const fs::path& path) { return strcasecmp(path.extension().string().c_str(), ".qrb") == 0; }

// The output for a file named on the line: its name in the folder. A video
// inside a holder file carries its offset in the name.
std::string OutputName(const std::string& input, const char* extension) {
    // An existing file wins over the FILE:OFFSET reading, so a name that contains a colon keeps
    // its whole stem. Otherwise "holder.bin:4096" gives "holder-4096" plus the extension.
    if (fs::is_regular_file(input)) return fs::path(input).stem().string() + extension;
    size_t colon = input.rfind(':');
    if (colon != std::string::npos)
        return fs::path(input.substr(0, colon)).stem().string() + "-" + input.substr(colon + 1) + extension;
    return fs::path(input).stem().string() + extension;
}

// Works in two passes: the first expands the inputs into jobs, the second sizes them and marks
// clashing outputs. Problems become faults on single jobs, so one bad input does not stop the
// others.
std::vector<Job> CollectJobs(const ExportOptions& options) {
    const char* extension = FormatExtension(options.format);
    fs::path folder(options.folder);
    std::vector<Job> jobs;
    for (const std::string& input : options.inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            std::vector<fs::path> found;
            for (fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, error), end;
                 !error && it != end; it.increment(error))
                if (it->is_regular_file(error) && IsQuorbelName(it->path())) found.push_back(it->path());
            // Directory order is unspecified. Sorting makes runs repeatable and settles which of
            // two clashing files is converted.
            std::sort(found.begin(), found.end());
            for (const fs::path& path : found) {
                // Keeps the subfolders: with input clips, clips/a/b.Qrb goes to a/b with the new
                // extension below the output folder.
                fs::path relative = path.lexically_relative(input);
                relative.replace_extension(extension);
                jobs.push_back({path.string(), (folder / relative).string(), 0, {}});
            }
            // Files found before the search broke off stay in the list; this extra job only
            // carries the message into the report.
            if (error) jobs.push_back({input, "", 0, "cannot be searched: " + error.message()});
            continue;
        }
        jobs.push_back({input, (folder / OutputName(input, extension)).string(), 0, {}});
    }
    std::map<std::string, std::string> outputs;
    for (Job& job : jobs) {
        if (!job.fault.empty()) continue;
        VideoSource source;
        std::string unresolved;
        std::error_code error;
        // An input that does not resolve is still run, so its child can report the reason.
        if (ResolveVideoSource(job.input, &source, &unresolved)) job.bytes = fs::file_size(source.path, error);
        // Paths are compared in normal form, so out/./a.gif and out/a.gif clash. The first job
        // keeps the output and later ones get a fault; without this, parallel children could write
        // the same file.
        auto [earlier, fresh] = outputs.emplace(fs::path(job.output).lexically_normal().string(), job.input);
        if (!fresh) job.fault = "gives the same output as " + earlier->second + " (" + job.output + ")";
    }
    return jobs;
}

// Builds the child's command line for a single file. Options left at their defaults are omitted,
// and the first word is only the program name that argv[0] needs.
std::vector<std::string> ChildWords(const ExportOptions& options, const Job& job) {
    std::vector<std::string> words = {"quorbdump", "export", job.input, job.output};
    if (options.track >= 0) words.insert(words.end(), {"--track", std::to_string(options.track)});
    if (options.scaling) words.insert(words.end(), {"--scaling", std::to_string(options.scaling)});
    if (options.loop) words.push_back("--loop");
    if (options.lossless) words.push_back("--lossless");
    if (options.chroma444) words.insert(words.end(), {"--chroma", "444"});
    if (options.force) words.push_back("--force");
    return words;
}

// Starts a child with its standard error on a pipe and its standard output discarded. On success
// run holds the pid and the read end; on failure both pipe ends are closed again.
bool Start(const std::string& program, const std::vector<std::string>& words, Running* run, std::string* error) {
    int pipes[2];
    // Close-on-exec keeps these ends out of children started later. A write end inherited by
    // another child would delay end of file until that child exits too. The copy made by adddup2
    // stays open in the child.
    if (pipe2(pipes, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDERR_FILENO);
    std::vector<char*> argv;
    // The pointers refer into words, which has to stay unchanged until posix_spawn returns.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    int fault = posix_spawn(&run->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or read would never report end of file when the
    // child is done.
    close(pipes[1]);
    if (fault != 0) {
        close(pipes[0]);
        *error = std::strerror(fault);
        return false;
    }
    run->pipe = pipes[0];
    return true;
}

std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    size_t newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

// The child's message without its "quorbdump: INPUT: " start.
std::string ReasonOf(const std::string& err, const std::string& input) {
    // The last line is taken as the final message. "quorbdump: a.Qrb: has no track 3" becomes "has
    // no track 3", a line without that start is kept whole, and silence becomes "failed".
    std::string line = LastLine(err);
    std::string start = "quorbdump: " + input + ": ";
    if (line.rfind(start, 0) == 0) return line.substr(start.size());
    return line.empty() ? "failed" : line;
}

// Rounds to whole seconds: 59.6 gives 1:00 and 3725 gives 1:02:05.
std::string Clock(double seconds) {
    long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Prints one line per finished job and, when standard error is a terminal, keeps a progress bar
// below them. The time left is estimated from bytes, with doneBytes_ never above totalBytes_ as
// long as the total covers the jobs' sizes.
class BatchReport {
public:
    BatchReport(size_t total, uint64_t totalBytes)
        : total_(total), totalBytes_(totalBytes), bar_(isatty(STDERR_FILENO) == 1),
          start_(std::chrono::steady_clock::now()) {}

    void Started(const std::string& input) {
        current_ = input;
        Draw();
    }
    // A job that was not converted leaves the total: with 40 of 100 bytes done, a failed job of 30
    // makes the total 70. The min keeps the unsigned subtraction from wrapping.
    void Ended(const Job& job, bool converted, bool skipped, const std::string& reason) {
        ++done_;
        // Only conversions tell how fast the rest will go.
        if (converted)
            doneBytes_ += job.bytes;
        else
            totalBytes_ -= std::min(totalBytes_ - doneBytes_, job.bytes);
        std::string line = converted ? "converted " + job.input + " -> " + job.output
                           : skipped ? "skipped " + job.input + ": " + reason
                                     : "failed " + job.input + ": " + reason;
        // Clears the bar so the line takes its place; Draw then puts the bar back underneath.
        // Without a bar the line goes to standard output.
        if (bar_) std::fputs("\r\033[K", stderr);
        std::fprintf(bar_ ? stderr : stdout, "%s\n", line.c_str());
        std::fflush(stdout);
        Draw();
    }
    void Close() {
        if (bar_) std::fputs("\r\033[K", stderr);
    }

private:
    void Draw() {
        if (!bar_) return;
        constexpr int kWidth = 24;
        // Integer division rounds down, so 3 of 10 files fill 7 of the 24 cells and the bar is
        // full only at the end.
        int filled = total_ ? int(done_ * kWidth / total_) : kWidth;
        std::string bar(size_t(filled), '#');
        bar.resize(kWidth, '.');
        std::string left = "--:--";
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Scales the elapsed time by bytes left over bytes done: 60 seconds for 30 of 90 bytes
        // leaves 120 seconds, shown as 2:00. Until a conversion with a known size ends there is no
        // rate, and the dashes stay.
        if (doneBytes_ > 0 && totalBytes_ >= doneBytes_)
            left = Clock(elapsed * double(totalBytes_ - doneBytes_) / double(doneBytes_));
        std::string name = fs::path(current_).filename().string();
        // Long names keep their last 29 bytes, which with the dots makes 32.
        if (name.size() > 32) name = "..." + name.substr(name.size() - 29);
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu files, %s, time left %s", bar.c_str(), done_, total_, name.c_str(),
                     left.c_str());
        std::fflush(stderr);
    }

    size_t total_, done_ = 0;
    uint64_t totalBytes_, doneBytes_ = 0;
    bool bar_;
    std::chrono::steady_clock::time_point start_;
    std::string current_;
};

}  // namespace

// Runs the jobs in up to slots children at a time and returns 0 when none failed; skipped files do
// not count as failures. A single thread starts children, collects their messages and reaps them.
int RunExportBatch(const ExportOptions& options) {
    std::error_code made;
    fs::create_directories(options.folder, made);
    // The folder's presence decides, not the result of creating it, so an existing folder is fine.
    if (!fs::is_directory(options.folder)) {
        std::fprintf(stderr, "quorbdump: cannot make the folder %s%s\n", options.folder.c_str(),
                     made ? (": " + made.message()).c_str() : "");
        return 1;
    }
    std::error_code found;
    // Using the path of the running executable makes the children the same program, however it was
    // started and whatever PATH says.
    std::string program = fs::read_symlink("/proc/self/exe", found).string();
    if (found) {
        std::fprintf(stderr, "quorbdump: cannot find its own program file: %s\n", found.message().c_str());
        return 1;
    }
    std::vector<Job> jobs = CollectJobs(options);
    uint64_t totalBytes = 0;
    for (const Job& job : jobs) totalBytes += job.bytes;
    // sysconf gives -1 when the count is unknown; the max then leaves one slot.
    size_t slots = options.jobs ? options.jobs : size_t(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));

    BatchReport report(jobs.size(), totalBytes);
    std::vector<std::pair<std::string, std::string>> failures;
    size_t converted = 0, skipped = 0, next = 0;
    std::vector<Running> running;
    // Every finished job is counted through here, whether it ran or not, which keeps the report
    // and the totals in step.
    auto end = [&](const Job& job, bool ok, bool skip, const std::string& reason) {
        report.Ended(job, ok, skip, reason);
        if (ok) ++converted;
        else if (skip) ++skipped;
        else failures.emplace_back(job.input, reason);
    };
    // Each round fills the free slots and then waits for output. Jobs that end without a child
    // take no slot, so the inner loop goes straight on to the next.
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && running.size() < slots) {
            const Job& job = jobs[next];
            size_t index = next++;
            if (!job.fault.empty()) {
                end(job, false, false, job.fault);
                continue;
            }
            std::error_code exists;
            if (!options.force && fs::exists(job.output, exists)) {
                end(job, false, true, "the output " + job.output + " exists already (--force replaces it)");
                continue;
            }
            // Makes the subfolders that mirror those of a searched input folder.
            fs::create_directories(fs::path(job.output).parent_path(), exists);
            Running run;
            run.job = index;
            std::string error;
            if (!Start(program, ChildWords(options, job), &run, &error)) {
                end(job, false, false, "cannot start a conversion: " + error);
                continue;
            }
            report.Started(job.input);
            running.push_back(run);
        }
        // The last jobs may all have ended without a child; there is then nothing to poll and the
        // outer condition ends the loop.
        if (running.empty()) continue;
        std::vector<pollfd> waits;
        for (const Running& run : running) waits.push_back({run.pipe, POLLIN, 0});
        // After an interrupted poll the revents are still 0, so the loop below passes over every
        // child and the next round polls again.
        if (poll(waits.data(), waits.size(), 1000) < 0 && errno != EINTR) break;
        // Goes backwards because erase shifts the later entries down; the indexes still to come
        // keep matching waits.
        for (size_t i = running.size(); i-- > 0;) {
            if (!(waits[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Running& run = running[i];
            char buffer[4096];
            ssize_t got = read(run.pipe, buffer, sizeof buffer);
            if (got > 0) {
                // Text past the limit is read and dropped, since a child blocks once its pipe is
                // full. The reason then comes from the last line kept.
                if (run.err.size() < 65536) run.err.append(buffer, size_t(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // End of file means the child has closed its standard error, normally by exiting, so
            // the wait that follows should be short.
            close(run.pipe);
            int status = 0;
            while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
            }
            const Job& job = jobs[run.job];
            bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            std::string reason = ok ? "" : WIFSIGNALED(status) ? "stopped by signal " + std::to_string(WTERMSIG(status))
                                                               : ReasonOf(run.err, job.input);
            end(job, ok, false, reason);
            // run refers into this vector and is invalid from here on, so the erase comes last.
            running.erase(running.begin() + long(i));
        }
    }
    report.Close();
    std::printf("%zu converted, %zu skipped, %zu failed\n", converted, skipped, failures.size());
    for (const auto& [input, reason] : failures) std::printf("  failed: %s: %s\n", input.c_str(), reason.c_str());
    return failures.empty() ? 0 : 1;
}
