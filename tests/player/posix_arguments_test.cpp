// The argument vector turned into a command text: switches, and file names
// that keep their blanks, quotes and slashes.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The fields fill in order: names stays empty unless the vector was both built and accepted, so a
// refused case compares equal to an empty list.
struct Outcome {
    bool built = false;
    bool accepted = false;
    std::vector<std::string> names;
};

class PosixArgumentsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Saved before the change below. From then on every relative name a test makes or passes
        // is looked up in its own scratch folder.
        previous_ = fs::current_path();
        directory_ = TestScratchFolder("quorb_args_");
        fs::create_directories(directory_ / "videos");
        fs::current_path(directory_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        PlayerTest::TearDown();
    }
    static void MakeFile(const std::string& name) { std::ofstream(name, std::ios::binary) << "x"; }
    // Makes one spelling and asks for the other, so the answer holds for the file system under the
    // current folder; call it after SetUp has moved there.
    static bool CaseInsensitiveFiles() {
        MakeFile("probe.Qrb");
        bool insensitive = fs::exists("probe.qrb");
        fs::remove("probe.Qrb");
        return insensitive;
    }

    // Builds, parses and walks the list the way the player does.
    static Outcome Run(const std::vector<std::string>& arguments) {
        std::vector<const char*> pointers;
        // The pointers borrow from the strings in arguments, which the caller keeps alive for the
        // whole run. No program name is put in front.
        for (const std::string& a : arguments) pointers.push_back(a.c_str());
        Outcome out;
        char text[kCommandTextSize];
        out.built = BuildPosixCommandText(text, int(pointers.size()), pointers.data());
        if (!out.built) {
            // A refused vector must leave an empty text, not the part that fitted.
            EXPECT_STREQ("", text);
            return out;
        }
        out.accepted = ParseSwitches(text);
        if (!out.accepted) return out;
        char list[kFileListSize];
        // NextFileName takes each name out of the list it is given, so it works on a copy and the
        // command text stays whole. An empty name ends the walk.
        EXPECT_TRUE(CopyBoundedText(list, sizeof list, text));
        char name[kFileNameSize];
        for (NextFileName(name, list); name[0]; NextFileName(name, list)) {
            EXPECT_TRUE(AddDefaultExtension(name));
            out.names.push_back(name);
        }
        return out;
    }

    fs::path previous_, directory_;
};

struct ArgumentCase {
    std::vector<std::string> arguments;
    std::vector<std::string> existing;  // files made first
    bool accepted;
    std::vector<std::string> names;
};

// Names without an extension gain ".Qrb", and only the last path part counts: "dir.d/clip" becomes
// "dir.d/clip.Qrb". A name starting with a colon, such as ":95232", stays bare. Empty arguments
// and lone commas yield no name, while "a," keeps its comma.
const ArgumentCase kArgumentCases[] = {
    {{"videos/intro.qrb"}, {"videos/intro.qrb"}, true, {"videos/intro.qrb"}},
    {{"missing/clip.qrb"}, {}, true, {"missing/clip.qrb"}},
    {{"/tmp/videos/a.qrb"}, {}, true, {"/tmp/videos/a.qrb"}},
    {{"-l3", "a.qrb"}, {}, true, {"a.qrb"}},
    {{"/L3", "a.qrb"}, {}, true, {"a.qrb"}},
    {{"-x"}, {"-x"}, true, {"-x"}},            // an existing file, kept as it is
    {{"-x"}, {}, false, {}},                   // otherwise a switch without its number
    {{"-t", "a"}, {}, false, {}},
    {{"-p3", "a"}, {}, false, {}},
    {{"--help"}, {}, false, {}},
    {{"-"}, {}, false, {}},
    {{"/?"}, {}, true, {"/?.Qrb"}},  // "/" and no switch letter: a path
    {{"my clip.qrb", "b c"}, {}, true, {"my clip.qrb", "b c.Qrb"}},
    {{"say \"hi\".qrb", "a,", ","}, {}, true, {"say \"hi\".qrb", "a,.Qrb"}},
    // A lone comma separates names, as in "a , b".
    {{"a", ",", "b"}, {}, true, {"a.Qrb", "b.Qrb"}},
    {{",", ","}, {}, true, {}},
    {{"dir.d/clip"}, {}, true, {"dir.d/clip.Qrb"}},
    {{"a/P"}, {}, true, {"a/P.Qrb"}},
    {{"-#12345", "a.qrb", "/#"}, {}, true, {"a.qrb"}},
    {{"", "a.qrb"}, {}, true, {"a.qrb"}},
    {{":95232"}, {}, true, {":95232"}},
    {{"-p"}, {}, true, {}},
};

class ArgumentTableTest : public PosixArgumentsTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTableTest, SwitchesAndNames) {
    const ArgumentCase& c = GetParam();
    // The files must exist before Run, because the same "-x" is a name when such a file is there
    // and a refused switch when it is not.
    for (const std::string& file : c.existing) MakeFile(file);
    Outcome out = Run(c.arguments);
    ASSERT_TRUE(out.built);
    EXPECT_EQ(c.accepted, out.accepted);
    // Each refusal comes from the parse, after a successful build, and shows exactly one box; an
    // accepted line shows none.
    EXPECT_EQ(c.accepted ? 0u : 1u, RecordedBoxes().size());
    EXPECT_EQ(c.names, out.names);
}

INSTANTIATE_TEST_SUITE_P(Table, ArgumentTableTest, ::testing::ValuesIn(kArgumentCases));

TEST_F(PosixArgumentsTest, DashFormsSetTheSameSettings) {
    Outcome out = Run({"-p", "-F-66", "-l3", "x.qrb", "-S"});
    ASSERT_TRUE(out.accepted);
    EXPECT_EQ(std::vector<std::string>{"x.qrb"}, out.names);
    EXPECT_EQ(3, PlayerSettings.LoopCount);
    // The rate is stored in hundredths, so "-F-66" gives -6600. The "-S" after the file name still
    // counts.
    EXPECT_EQ(-6600, PlayerSettings.FrameRateOption);
    EXPECT_EQ(1, PlayerSettings.ShowSummary);
    EXPECT_NE(0u, PlayerSettings.PlayerOpenFlags & QUORB_OPEN_PRELOAD);
}

TEST_F(PosixArgumentsTest, LowerCaseExtensionWhenOnlyThatFileExists) {
    MakeFile("clip.qrb");
    MakeFile("videos/both.qrb");
    MakeFile("videos/both.Qrb");
    Outcome out = Run({"clip", "videos/both", "none"});
    ASSERT_TRUE(out.accepted);
    bool insensitive = CaseInsensitiveFiles();
    // "clip" takes the lower-case ending because only clip.qrb exists; where case is ignored,
    // clip.Qrb is found as well and wins. With both files present, or neither, the ending is
    // ".Qrb".
    std::vector<std::string> want = {insensitive ? "clip.Qrb" : "clip.qrb", "videos/both.Qrb", "none.Qrb"};
    EXPECT_EQ(want, out.names);
}

TEST_F(PosixArgumentsTest, NamesAreCarriedBesideTheTextAndSurviveALoop) {
    std::vector<const char*> arguments = {"videos/a b.qrb", "/L2"};
    char text[kCommandTextSize];
    ASSERT_TRUE(BuildPosixCommandText(text, 2, arguments.data()));
    // The text holds only a short token for the name, so its blank cannot split it; NextFileName
    // later gives back the full name.
    EXPECT_EQ(std::string::npos, std::string(text).find("videos"));
    ASSERT_TRUE(ParseSwitches(text));
    // The play loop walks a copy of the command text on every pass.
    for (int pass = 0; pass < 2; ++pass) {
        char list[kFileListSize], name[kFileNameSize];
        ASSERT_TRUE(CopyBoundedText(list, sizeof list, text));
        NextFileName(name, list);
        EXPECT_STREQ("videos/a b.qrb", name);
    }
}

TEST_F(PosixArgumentsTest, InputBeyondTheBuffersIsRefusedWhole) {
    // With ".qrb" added this is kFileNameSize - 1 characters, which leaves exactly one byte for
    // the terminator.
    std::string longest(kFileNameSize - 1 - 4, 'n');
    Outcome fits = Run({longest + ".qrb"});
    EXPECT_TRUE(fits.built);
    EXPECT_EQ(std::vector<std::string>{longest + ".qrb"}, fits.names);

    EXPECT_FALSE(Run({std::string(kFileNameSize, 'n') + ".qrb"}).built);
    EXPECT_FALSE(Run({std::string(kFileNameSize - 4, 'n')}).built);  // no room for ".Qrb"

    std::vector<std::string> many(kMaxArgumentNames + 1, "a.qrb");
    EXPECT_FALSE(Run(many).built);

    // Each "-p" needs two characters and a separator, so a third of the buffer size plus one of
    // them cannot fit. The next case overflows with a single switch instead.
    std::vector<std::string> switches(kCommandTextSize / 3 + 1, "-p");
    EXPECT_FALSE(Run(switches).built);
    EXPECT_FALSE(Run({"-x" + std::string(kCommandTextSize, '1')}).built);
}

TEST_F(PosixArgumentsTest, TokensOfAnotherCommandLineAreLeftAlone) {
    // The literal is split because "\x7F5" would be read as one hexadecimal escape. No vector is
    // built here, so the token has no argument to stand for and must come back unchanged.
    char name[kFileNameSize] = "\x7F" "5";
    ExpandArgumentName(name, sizeof name);
    EXPECT_STREQ("\x7F" "5", name);
}

}  // namespace
