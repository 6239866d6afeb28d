// The tools read only regular files: a directory, a device that never ends
// or a FIFO without a writer is refused by name with exit status 1, before
// anything is read from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/regular_file.h"

namespace fs = std::filesystem;

namespace {

// Runs command-line tools as child processes through the shell and checks how they turn down
// unsuitable inputs, then calls the file-reading helper directly on good ones. The fixture builds
// a fresh folder with a directory, a FIFO and a small file in it. Each table row's words go
// through Path into one command line, and the exit status and combined output come back in a
// ToolRun for the test to compare. A status of -1 means the run gave no ordinary exit code.
struct ToolRun {
    int status = -1;
    std::string err;  // with what went to standard output (check reports there)
};

class ToolInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) / ("quorb_tool_input_" + std::to_string(std::random_device()()));
        // Creates the outer folder along with the inner one, so it has to come before the FIFO and
        // the file.
        fs::create_directories(folder_ / "folder");
        ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0600), 0);
        std::ofstream(folder_ / "small.bin", std::ios::binary) << "QRB2 and more";
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports failure through its argument, so a failed clean-up does
        // not throw out of TearDown.
        fs::remove_all(folder_, ignored);
    }
    // "@name" is name inside the test's folder; other words stay as they are.
    std::string Path(const std::string& word) const {
        // Searching back from position 0 can match only the first character, so "@fifo" becomes a
        // path in the folder while "--frames" passes unchanged.
        return word.rfind('@', 0) == 0 ? (folder_ / word.substr(1)).string() : word;
    }
    ToolRun RunTool(const std::string& tool, const std::vector<std::string>& words) const {
        std::string command = "'" + tool + "'";
        for (const std::string& w : words) command += " '" + Path(w) + "'";
        std::string err = (folder_ / "err.txt").string();
        // Standard error is redirected after standard output, so both land in the one file. Input
        // from /dev/null keeps a tool from waiting on a terminal.
        command += " </dev/null >'" + err + "' 2>&1";
        int raw = std::system(command.c_str());
        ToolRun run;
        // The shell reports a command killed by signal N as 128 + N, for example 139 for signal
        // 11, so such codes leave the status at -1.
        if (raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) < 128) run.status = WEXITSTATUS(raw);
        std::stringstream text;
        text << std::ifstream(err).rdbuf();
        run.err = text.str();
        fs::remove(err);
        return run;
    }
    fs::path folder_;
};

struct InputCase {
    const char* tool;
    std::vector<std::string> words;
    // Written as in words, "@" included; the test expands it with Path before searching the
    // output.
    const char* named;  // the input the message names
    const char* fault;
};

TEST_F(ToolInputTest, InputsThatAreNoRegularFilesAreRefusedByName) {
    const InputCase cases[] = {
        {QUORBSELFPLAY_PATH, {"@folder", "@small.bin", "@out.bin"}, "@folder", "is a directory"},
        {QUORBSELFPLAY_PATH, {"@small.bin", "/dev/zero", "@out.bin"}, "/dev/zero", "is not a regular file"},
        {QUORBSELFPLAY_PATH, {"@small.bin", "@fifo", "@out.bin"}, "@fifo", "is not a regular file"},
        {QUORBSELFPLAY_PATH, {"@small.bin", "@missing", "@out.bin"}, "@missing", "cannot open: No such file"},
        {QUORBENC_PATH, {"--synthetic", "cycle", "--frames", "2", "--append-to", "@folder", "@out.Qrb"}, "@folder",
         "is a directory"},
        {QUORBENC_PATH, {"--synthetic", "cycle", "--frames", "2", "--append-to", "/dev/zero", "@out.Qrb"},
         "/dev/zero", "is not a regular file"},
        {QUORBENC_PATH, {"--synthetic", "cycle", "--frames", "2", "--append-to", "@fifo", "@out.Qrb"}, "@fifo",
         "is not a regular file"},
        {QUORBDUMP_PATH, {"info", "@folder"}, "@folder", "is a directory"},
        {QUORBDUMP_PATH, {"md5", "/dev/zero"}, "/dev/zero", "is not a regular file"},
        {QUORBDUMP_PATH, {"info", "@fifo"}, "@fifo", "is not a regular file"},
        {QUORBDUMP_PATH, {"frames", "@folder", "@out.bin"}, "@folder", "is a directory"},
        {QUORBDUMP_PATH, {"check", "@folder"}, "@folder", "is a directory"},
    };
    for (const InputCase& c : cases) {
        std::string shown = fs::path(c.tool).filename().string() + " on " + std::string(c.named);
        ToolRun run = RunTool(c.tool, c.words);
        EXPECT_EQ(run.status, 1) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(Path(c.named) + ": "), std::string::npos) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.fault), std::string::npos) << shown << "\n" << run.err;
        // All rows share one folder, so an output file left by one row would also fail the rows
        // after it.
        EXPECT_FALSE(fs::exists(Path("@out.bin")) || fs::exists(Path("@out.Qrb"))) << shown;
    }
}

TEST_F(ToolInputTest, RegularFileIsReadWhole) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(quorbtools::ReadRegularFile(Path("@small.bin"), &bytes, &error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "QRB2 and more");
    EXPECT_EQ(quorbtools::RegularFileFault(Path("@small.bin")), "");
    std::ofstream(folder_ / "empty.bin", std::ios::binary);
    // The vector still holds the 13 bytes of the first read, so this also shows that old contents
    // are dropped.
    ASSERT_TRUE(quorbtools::ReadRegularFile(Path("@empty.bin"), &bytes, &error)) << error;
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
