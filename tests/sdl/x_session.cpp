/*
 * Runs a private Xvfb and child programs against it, then reads back what their windows show.
 * XSession::Start must succeed before Run or Output, because both put the display name it read
 * from the server in front of the shell command. FindPlayerWindow yields the window id that
 * CaptureWindow needs, while StillPicture and WaitForFrame poll through a capture callback until
 * kStepLimitSeconds have passed. Both classes keep a child's process id as their state, with -1
 * meaning that there is nothing to signal or reap.
 */
#include "x_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "scratch_folder.h"

extern char** environ;

namespace {

// `command -v` is built into the shell, hence std::system; it exits with 0 when the tool is found.
// The name is pasted in unquoted, so it must be a plain word.
bool ToolExists(const char* tool) {
    std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void PauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

// The tools are looked up before anything is spawned, so a missing one leaves server_ at -1.
// display_ is assigned only in the last step and keeps its old value on every failure.
bool XSession::Start(uint32_t depth, std::string* why, uint32_t width, uint32_t height) {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
        if (!ToolExists(tool)) {
            *why = std::string(tool) + " is not installed";
            return false;
        }
    }
    // Xvfb picks a free display number itself and writes it to the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "no pipe";
        return false;
    }
    // A descriptor made by pipe() survives exec under the same number, so the child can be told
    // about it as text.
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Without -noreset the server would reset each time its last client left, and xdotool and
    // import connect and leave on every call.
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read below. While it is open the pipe
    // never reports its end, and a server that died early would leave the loop waiting forever.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        server_ = -1;
        *why = "Xvfb did not start";
        return false;
    }
    // Reads one byte at a time up to the newline or the end of the pipe: "99\n" becomes "99" and
    // then the display ":99".
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The pipe closed without a number, but a child was spawned, so Stop has to reap it.
    if (number.empty()) {
        Stop();
        *why = "Xvfb did not report a display";
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XSession::Stop() {
    // This makes a second call, such as the destructor's after an explicit Stop, do nothing. It
    // also keeps -1 away from kill, which would take it as every process it may signal.
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    int status;
    waitpid(server_, &status, 0);
    server_ = -1;
}

// The result is the raw status of std::system: 0 for success, but 256 for exit code 1. The DISPLAY
// prefix covers just the first command of a pipeline or list; later ones do not get it.
int XSession::Run(const std::string& command) const {
    std::string line = "DISPLAY=" + display_ + " " + command;
    return std::system(line.c_str());
}

// The exit status is dropped, so a command that failed and one that printed nothing both give an
// empty string.
std::string XSession::Output(const std::string& command) const {
    std::string line = "DISPLAY=" + display_ + " " + command;
    std::string out;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

bool XSession::ToolInstalled(const char* tool) const { return ToolExists(tool); }

bool PlayerProcess::Start(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment, const std::string& errorFile,
                          const std::string& outputFile, const std::string& directory) {
    std::vector<std::string> args{QUORB_PLAYER_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return StartProgram(args, environment, errorFile, outputFile, directory);
}

// The command needs at least one entry, since argv[0] names the program. pid_ is overwritten, so
// an earlier child has to be ended before another start.
bool PlayerProcess::StartProgram(const std::vector<std::string>& command,
                                 const std::map<std::string, std::string>& environment, const std::string& errorFile,
                                 const std::string& outputFile, const std::string& directory) {
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    // argv points into the strings of args, which must not grow or change from here until the
    // spawn. The envp loop below depends on entries in the same way.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Going through a map leaves one entry per name, with the caller's value replacing the
    // inherited one. The split is at the first '=', so "A=b=c" gives the name A and the value
    // "b=c".
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) merged[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so relative output paths are opened against
    // the caller's folder before the child changes to its own.
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = -1;
    return spawned == 0;
}

bool PlayerProcess::Running() {
    if (pid_ <= 0) return false;
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

// False also comes back at once when there is no child, and *status is then left untouched. The
// steady clock keeps changes of the system time from stretching or cutting the limit.
bool PlayerProcess::WaitForExit(int seconds, int* status) {
    if (pid_ <= 0) return false;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        pid_t done = waitpid(pid_, status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return true;
        }
        PauseBriefly();
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait after it ends, and *status is
    // filled on this path too.
    kill(pid_, SIGKILL);
    waitpid(pid_, status, 0);
    pid_ = -1;
    return false;
}

void PlayerProcess::Kill() {
    if (pid_ <= 0) return;
    // SIGTERM lets the program shut down in its own way, and the wait has no limit. The destructor
    // uses SIGKILL instead, so a hanging program cannot block it.
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

PlayerProcess::~PlayerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

// The single quotes belong to the string: it is pasted into a shell command, where the brackets,
// star and dollar would otherwise be interpreted. The anchors let "QuorbPlay - a" match but not
// "QuorbPlayer".
const char kPlayerTitlePattern[] = "'^QuorbPlay( - .*)?$'";

std::string FindPlayerWindow(const XSession& x) {
    // With --sync xdotool waits for a match by itself, and timeout ends that wait. When several
    // windows match, head keeps the first id.
    std::string command = "timeout " + std::to_string(kStepLimitSeconds) +
                          " xdotool search --sync --onlyvisible --name " + kPlayerTitlePattern +
                          " 2>/dev/null | head -n 1";
    std::string id = x.Output(command);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    return id;
}

bool CaptureWindow(const XSession& x, const std::string& window, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* rgb) {
    // The counter gives each capture in this process its own file name.
    static int shots = 0;
    std::string path = TempPath("shot" + std::to_string(shots++) + ".rgb");
    std::string command = "import -window " + window + " -depth 8 rgb:" + path + " 2>/dev/null";
    bool ok = x.Run(command) == 0;
    std::ifstream in(path, std::ios::binary);
    rgb->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // Raw rgb output has no header, so the size alone reveals a short or wrongly sized picture:
    // 640 x 480 needs 921600 bytes. A missing file leaves *rgb empty, which fails here as well.
    return ok && rgb->size() == size_t(width) * height * 3;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The macro must be a string literal, because it is joined to its neighbours at compile time.
std::map<std::string, std::string> ForeignLeaksIgnored() {
    return {{"LSAN_OPTIONS", "suppressions=" QUORB_FOREIGN_LEAKS ":print_suppressions=0"}};
}

std::string TempPath(const std::string& name) { return TestScratchFolder("quorb_sdl_") + "/" + name; }

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Success takes three equal captures 400 ms apart; any difference starts again with a new first
// one. The limit is checked only between rounds, so the last round may run past it. After false,
// *picture may hold a picture that was still changing.
bool StillPicture(const CapturePicture& capture, std::vector<uint8_t>* picture) {
    std::vector<uint8_t> before, again;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
    while (std::chrono::steady_clock::now() < limit) {
        if (!capture(&before)) return false;
        Pause(400);
        if (!capture(picture)) return false;
        if (before != *picture) continue;
        Pause(400);
        if (!capture(&again)) return false;
        if (again == *picture) return true;
    }
    return false;
}

bool WaitForFrame(const CapturePicture& capture, const FrameOfPicture& frameOf, int32_t wanted,
                  const std::vector<int32_t>& allowed, const char* what) {
    std::vector<uint8_t> shown;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
    while (std::chrono::steady_clock::now() < limit) {
        if (!capture(&shown)) return false;
        int32_t frame = frameOf(shown);
        // The wanted frame is tested first and need not be in `allowed`. A picture that shows no
        // known frame counts as -1, which must be listed if it may appear.
        if (frame == wanted) return true;
        bool expected = false;
        for (int32_t a : allowed) expected |= a == frame;
        // EXPECT_TRUE records the failure but polling goes on, so the function can return true in
        // a test that has already failed.
        EXPECT_TRUE(expected) << what << " showed frame " << frame;
        Pause(100);
    }
    return false;
}

std::map<std::string, std::string> PlayerOnXEnvironment(const XSession& x) {
    std::map<std::string, std::string> environment{{"DISPLAY", x.Display()},
                                                   {"SDL_VIDEODRIVER", "x11"},
                                                   {"SDL_AUDIODRIVER", "dummy"},
                                                   {"QUORB_NO_MESSAGE_BOXES", "1"},
                                                   {"QUORB_NO_OSD", "1"}};
    // merge adds only names that are not there yet, so the entries above would win over a
    // duplicate.
    environment.merge(ForeignLeaksIgnored());
    return environment;
}
