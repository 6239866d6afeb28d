// A private X server (Xvfb) for one test, the player run as a separate
// process on it, and the X tools that press keys on and take pictures of its
// window. Every wait polls with a generous limit that only bounds a failure;
// nothing is measured.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class XSession {
public:
    // Starts Xvfb with one screen of this depth (640 x 480 unless asked
    // otherwise). False (with the reason) when Xvfb or the X tools are
    // missing or the server does not start.
    bool Start(uint32_t depth, std::string* why, uint32_t width = 640, uint32_t height = 480);
    void Stop();
    ~XSession() { Stop(); }
    const std::string& Display() const { return display_; }
    // Runs a shell command with DISPLAY set; its exit status.
    int Run(const std::string& command) const;
    // The command's standard output, or empty.
    std::string Output(const std::string& command) const;
    bool ToolInstalled(const char* tool) const;

private:
    pid_t server_ = -1;
    std::string display_;
};

// The player run with these arguments and extra environment; its standard
// error goes to a file.
class PlayerProcess {
public:
    // Standard output goes to outputFile; directory, when given, is the
    // folder it runs in.
    bool Start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
               const std::string& errorFile, const std::string& outputFile = "/dev/null",
               const std::string& directory = "");
    // Another program (looked up on the path), run the same way.
    bool StartProgram(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment,
                      const std::string& errorFile, const std::string& outputFile = "/dev/null",
                      const std::string& directory = "");
    void Kill();  // ends it and waits for it
    // Waits for the exit; false when it has not ended in time (it is then killed).
    bool WaitForExit(int seconds, int* status);
    bool Running();
    ~PlayerProcess();

private:
    pid_t pid_ = -1;
};

// Seconds a step may take before the test gives up on it.
constexpr int kStepLimitSeconds = 20;

// The player window's title: "QuorbPlay", alone or followed by the file
// name or the frame number.
extern const char kPlayerTitlePattern[];

// The player window's X id on the session, waiting for it to appear; empty
// when it does not.
std::string FindPlayerWindow(const XSession& x);

// The window's pixels as red, green, blue bytes; false when it cannot be read.
bool CaptureWindow(const XSession& x, const std::string& window, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* rgb);

std::string ReadTextFile(const std::string& path);

// A file in the test temporary folder named after the running test.
std::string TempPath(const std::string& name);

// Sleeps between two polls of a wait that a limit bounds.
void Pause(int milliseconds);

// Reads the picture on show; false when it cannot be read.
using CapturePicture = std::function<bool(std::vector<uint8_t>*)>;
// The number of the frame a picture shows, or -1 when it is none of them.
using FrameOfPicture = std::function<int32_t(const std::vector<uint8_t>&)>;

// The picture once it has held still over two polls; false when it could
// not be read or kept changing until the limit.
bool StillPicture(const CapturePicture& capture, std::vector<uint8_t>* picture);

// Polls until the picture shows frame `wanted`, every picture on the way
// showing one of `allowed` (a test failure otherwise, naming `what`); false
// when the picture cannot be read or the limit passes.
bool WaitForFrame(const CapturePicture& capture, const FrameOfPicture& frameOf, int32_t wanted,
                  const std::vector<int32_t>& allowed, const char* what);

// Environment entries for a player built with the leak checker: the block
// the system's D-Bus library keeps until exit is not ours; every other leak
// still fails the test.
std::map<std::string, std::string> ForeignLeaksIgnored();

// The environment of a player drawing on the session's X server: SDL's X
// driver, its dummy sound, no message boxes, no on-screen display over the
// pictures compared, and the leak entries above.
std::map<std::string, std::string> PlayerOnXEnvironment(const XSession& x);
