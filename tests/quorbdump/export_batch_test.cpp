// quorbdump export --to: a folder searched recursively and converted in
// parallel; a damaged file is reported with md5's message and skipped, the
// others are converted; existing outputs are kept without --force.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dump_fixtures.h"
#include "export_readers.h"

using namespace quorbenc;
namespace fs = std::filesystem;

namespace {

// Directory order is unspecified, so the names are sorted before they are compared with a list.
// They are relative to the folder, which makes the subfolders part of the check.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Counts lines that begin with start; a match further into a line does not count.
size_t Count(const std::vector<std::string>& lines, const std::string& start) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// The inode tells a file that was kept from a new one under the same name, even when the content
// is identical. info starts zeroed, so a missing file gives 0.
ino_t FileNode(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

}  // namespace

// Four good files and one damaged one are converted to each format by three jobs. Then the last
// format is run again to see outputs kept and replaced.
TEST(QuorbdumpExportBatch, FolderWithOneDamagedFile) {
    std::string folder = TestFolder();
    std::string in = folder + "/in", out = folder + "/out";
    fs::create_directories(in + "/sub/deeper");
    EncodedFile one = WriteMovie(MakeMovie({32, 16, 5, false, HeightScaling::None, {}}), in + "/one.Qrb");
    // The capital extension must be found as well. This is the one movie with sound, which y4m
    // cannot hold, so it gets a .wav file beside it.
    WriteMovie(MakeMovie({36, 20, 4, true, HeightScaling::None, {{11025, 8, 1, false}}}), in + "/sub/two.QRB");
    WriteMovie(MakeMovie({32, 12, 4, false, HeightScaling::Double, {}}), in + "/sub/deeper/three.Qrb");
    // Lies outside the searched folder and is named directly; its output goes to the top of the
    // output folder.
    WriteMovie(MakeMovie({16, 8, 3, false, HeightScaling::None, {}}), folder + "/alone.Qrb");
    std::string error;
    std::vector<uint8_t> cut(one.bytes.begin(), one.bytes.begin() + 300);
    ASSERT_TRUE(WriteFileBytes((in + "/sub/broken.Qrb").c_str(), cut, &error)) << error;
    // Must be passed over in silence: it appears in none of the counts below.
    ASSERT_TRUE(WriteFileBytes((in + "/notes.txt").c_str(), {'h', 'i'}, &error)) << error;
    std::string md5Says = RunDump({"md5", in + "/sub/broken.Qrb"}).err;
    // The 12 characters skipped are "broken.Qrb: ". Taking the reason from md5 ties the two
    // commands together, so the batch has to report the same text.
    std::string reason = md5Says.substr(md5Says.find("broken.Qrb: ") + 12);
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();

    for (const char* format : {"gif", "webm", "y4m"}) {
        SCOPED_TRACE(format);
        // Outputs of the previous format would otherwise turn up in FilesBelow.
        fs::remove_all(out);
        ToolRun run = RunDump({"export", "--to", out, "--format", format, "--jobs", "3", in, folder + "/alone.Qrb"});
        // One failed file is enough for status 1, although the other four were converted.
        EXPECT_EQ(run.status, 1) << run.err;
        std::string e = std::string(".") + format;
        std::vector<std::string> expected = {"alone" + e, "one" + e, "sub/deeper/three" + e, "sub/two" + e};
        // Goes in at index 3, before "sub/two.y4m", because the expected list must be in sorted
        // order.
        if (std::string(format) == "y4m") expected.insert(expected.begin() + 3, "sub/two.wav");
        EXPECT_EQ(FilesBelow(out), expected);
        EXPECT_EQ(Count(run.lines, "converted "), 4u) << run.out;
        EXPECT_EQ(Count(run.lines, "failed " + in + "/sub/broken.Qrb: " + reason), 1u) << run.out;
        EXPECT_EQ(Count(run.lines, "4 converted, 0 skipped, 1 failed"), 1u) << run.out;
        // The closing summary names the failed file once more, indented, so it can be found after
        // a long run.
        EXPECT_EQ(Count(run.lines, "  failed: " + in + "/sub/broken.Qrb: " + reason), 1u) << run.out;
    }
    // The outputs of the y4m run are kept, then replaced with --force.
    ino_t before = FileNode(out + "/one.y4m");
    ToolRun again = RunDump({"export", "--to", out, "--format", "y4m", in});
    EXPECT_EQ(again.status, 1) << again.out;
    // alone.Qrb is not among the inputs this time, so three outputs are found in place. The
    // damaged file has no output to skip, fails again and keeps the status at 1.
    EXPECT_EQ(Count(again.lines, "skipped "), 3u) << again.out;
    EXPECT_EQ(Count(again.lines, "0 converted, 3 skipped, 1 failed"), 1u) << again.out;
    EXPECT_EQ(FileNode(out + "/one.y4m"), before);
    ToolRun forced = RunDump({"export", "--to", out, "--format", "y4m", "--force", in + "/one.Qrb"});
    EXPECT_NE(FileNode(out + "/one.y4m"), before);  // a new file renamed into place
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_EQ(Count(forced.lines, "converted "), 1u) << forced.out;
    EXPECT_EQ(ReadY4m(out + "/one.y4m").frames.size(), 5u);
}

// Both clips would become clip.gif. The first one named gets the output, and the second is
// reported as failed instead of overwriting it. The missing file is a failure of its own and does
// not stop the others.
TEST(QuorbdumpExportBatch, SameOutputTwiceAndMissingInput) {
    std::string folder = TestFolder();
    fs::create_directories(folder + "/a");
    fs::create_directories(folder + "/b");
    WriteMovie(MakeMovie({16, 8, 3, false, HeightScaling::None, {}}), folder + "/a/clip.Qrb");
    WriteMovie(MakeMovie({16, 8, 3, false, HeightScaling::None, {}}), folder + "/b/clip.Qrb");
    ToolRun run = RunDump({"export", "--to", folder + "/out", "--format", "gif", folder + "/a/clip.Qrb",
                           folder + "/b/clip.Qrb", folder + "/none.Qrb"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Count(run.lines, "failed " + folder + "/b/clip.Qrb: gives the same output as " + folder + "/a/clip.Qrb"),
              1u)
        << run.out;
    EXPECT_EQ(Count(run.lines, "failed " + folder + "/none.Qrb: cannot open"), 1u) << run.out;
    EXPECT_EQ(FilesBelow(folder + "/out"), std::vector<std::string>{"clip.gif"});
}

TEST(QuorbdumpExportBatch, ProgressBarOnATerminal) {
    // script(1) gives the run a terminal; its output is the terminal's.
    std::string folder = TestFolder();
    fs::create_directories(folder + "/in");
    for (const char* name : {"a", "b", "c"})
        WriteMovie(MakeMovie({16, 8, 3, false, HeightScaling::None, {}}), folder + "/in/" + name + ".Qrb");
    std::string typescript = folder + "/typescript";
    // The inner single quotes protect the paths in the shell that script starts, and the double
    // quotes hold its whole command together. With -e, script returns the tool's exit status,
    // which the check below relies on. One job makes the files run in the order a, b, c, so the
    // text of the bar is predictable.
    std::string command = std::string("script -qec \"'") + QUORBDUMP_PATH + "' export --to '" + folder +
                          "/out' --format y4m --jobs 1 '" + folder + "/in'\" '" + typescript + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(typescript, std::ios::binary);
    std::string screen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Before the first file is done there is nothing to estimate from, so the time left reads
    // --:--. The ordinary result lines and the final count must appear on the terminal along with
    // the bar.
    for (const char* piece : {"] 0/3 files, a.Qrb, time left --:--", "] 1/3 files, b.Qrb, time left ",
                              "[########################] 3/3 files", "converted ", "3 converted, 0 skipped, 0 failed"})
        EXPECT_NE(screen.find(piece), std::string::npos) << piece << "\n" << screen;
}
