// Walking the file list, and the names' extensions.
#include <cstring>
#include <string>

#include "message_recorder.h"

namespace {

// The rest is what the list itself holds after the call, since NextFileName removes the name from
// it in place.
struct ListCase {
    const char* list;
    const char* name;
    const char* rest;
};

// An unquoted name ends at white space, not at a comma, so "a,b" is one name and "a, b" gives
// "a,". After the name, blanks and a single comma are skipped: "a  ,  , b" leaves ", b". Quotes
// come off and the name inside is trimmed, with no blank needed after the closing quote. A quote
// without its partner stays in the name, which then takes the whole list.
const ListCase kListCases[] = {
    {"a b", "a", "b"},
    {"a , b", "a", "b"},
    {"a, b", "a,", "b"},
    {"a ,b", "a", "b"},
    {"a,b", "a,b", ""},
    {"a  ,  , b", "a", ", b"},
    {"\"my clip.Qrb\" b", "my clip.Qrb", "b"},
    {"\" padded \"x", "padded", "x"},
    {"\"\" b", "", "b"},
    {"\"unclosed name", "\"unclosed name", ""},
    {"  \t a\t", "a", ""},
    {"   ", "", ""},
    {"", "", ""},
};

class ListTest : public PlayerTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListTest, TakesTheFirstName) {
    const ListCase& c = GetParam();
    char list[kFileListSize];
    char name[kFileNameSize];
    // A writable copy, because the call edits the list and the case holds a literal.
    std::strcpy(list, c.list);
    NextFileName(name, list);
    EXPECT_STREQ(c.name, name) << c.list;
    EXPECT_STREQ(c.rest, list) << c.list;
}

INSTANTIATE_TEST_SUITE_P(Table, ListTest, ::testing::ValuesIn(kListCases));

TEST_F(PlayerTest, LongestListNameFitsTheNameBuffer) {
    char list[kFileListSize];
    // One name without blanks that fills the list up to its terminator, the longest a list can
    // hold.
    std::memset(list, 'n', sizeof list - 1);
    list[sizeof list - 1] = 0;
    char name[kFileNameSize + 8];
    // The paint shows a write too far: the terminator belongs at kFileListSize - 1, and the byte
    // after it must still be 0x55.
    std::memset(name, 0x55, sizeof name);
    NextFileName(name, list);
    static_assert(kFileListSize <= kFileNameSize, "every name of a list fits the name buffer");
    EXPECT_EQ(kFileListSize - 1, std::strlen(name));
    EXPECT_EQ(0x55, static_cast<unsigned char>(name[kFileListSize]));
    EXPECT_STREQ("", list);
}

// A dot before a backslash does not count, but a forward slash is no separator here, so
// "dir.d/clip" gives 3. The last dot wins ("a.b.c" gives 3), and a dot with nothing after it is
// still found.
TEST_F(PlayerTest, FindExtensionLooksAtTheLastComponentOnly) {
    struct Case {
        const char* name;
        int position;  // -1: none
    } cases[] = {
        {"clip.Qrb", 4},     {"clip.old\\x", -1}, {"c:clip", -1}, {"c:\\dir.x\\clip", -1},
        {"dir.d/clip", 3},   {".Qrb", 0},         {"clip.", 4},   {"clip", -1},
        {"", -1},            {"a.b.c", 3},
    };
    for (const Case& c : cases) {
        const char* dot = FindExtension(c.name);
        EXPECT_EQ(c.position, dot ? int(dot - c.name) : -1) << c.name;
    }
}

// ".Qrb" and the terminator take 5 bytes, so a name of kFileNameSize - 5 just fits. One character
// more is refused and the name stays as it was. A name such as ":95232" gets no extension.
TEST_F(PlayerTest, DefaultExtensionOnlyWhereNoneAndItFits) {
    struct Case {
        std::string name;
        bool fits;
        std::string result;
    } cases[] = {
        {"a", true, "a.Qrb"},
        {"a.old", true, "a.old"},
        {"clip.old\\x", true, "clip.old\\x.Qrb"},
        {":95232", true, ":95232"},
        {std::string(kFileNameSize - 5, 'n'), true, std::string(kFileNameSize - 5, 'n') + ".Qrb"},
        {std::string(kFileNameSize - 4, 'n'), false, std::string(kFileNameSize - 4, 'n')},
    };
    for (const Case& c : cases) {
        char name[kFileNameSize];
        std::strcpy(name, c.name.c_str());
        EXPECT_EQ(c.fits, AddDefaultExtension(name)) << c.name;
        EXPECT_EQ(c.result, name);
    }
}

// A slash starts a switch even in the middle of a name: "/b.Qrb" is taken out as a switch, "dir"
// remains and gets the extension.
TEST_F(PlayerTest, SwitchInsidePathLeavesDirPlusExtension) {
    char text[kCommandTextSize] = "dir/b.Qrb";
    ASSERT_TRUE(ParseSwitches(text));
    char name[kFileNameSize];
    NextFileName(name, text);
    ASSERT_TRUE(AddDefaultExtension(name));
    EXPECT_STREQ("dir.Qrb", name);
}

// Seven characters and the terminator fill the 8 bytes. Text that is too long leaves an empty
// string, not a shortened one.
TEST_F(PlayerTest, CopyBoundedTextRefusesWhatDoesNotFit) {
    char buffer[8];
    EXPECT_TRUE(CopyBoundedText(buffer, sizeof buffer, "1234567"));
    EXPECT_STREQ("1234567", buffer);
    EXPECT_FALSE(CopyBoundedText(buffer, sizeof buffer, "12345678"));
    EXPECT_STREQ("", buffer);
}

TEST_F(PlayerTest, TrimTextDropsControlBytesButKeepsHighOnes) {
    // 0xA0 is negative where char is signed, so a plain comparison with the space would drop it.
    // It also ends the trimming, which keeps the space before it.
    char text[] = "\x01\x1f a \xA0\x20\x09";
    TrimText(text);
    EXPECT_STREQ("a \xA0", text);
}

}  // namespace
