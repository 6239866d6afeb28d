/*
 * Turns the argument vector into command text, with the file names kept aside in ArgumentNames and
 * one range token standing for them. BuildPosixCommandText sorts the arguments, fills the table
 * and writes the token. TakeArgumentName later reads names through the token and narrows it in
 * place. Token indexes refer to the table, so a text must not be used after the table is cleared
 * or rebuilt.
 */
#include "player/posix_arguments.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/command_text.h"

namespace {

constexpr char kTokenMark = 0x7F;
constexpr size_t kIndexDigits = 6;
constexpr size_t kRangeTokenLength = 1 + kIndexDigits + 1 + kIndexDigits;

// The file names of the current command line, in the order given.
std::vector<std::string> ArgumentNames;

bool NamesExistingFile(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsSwitchLetter(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // strchr also finds the terminating zero, so without the first test a lone "-" would count as
    // a switch.
    return c != 0 && std::strchr("XYBCOMELPN@GTAFUSKQZIRVJHWD", c) != nullptr;
}

bool IsDigits(const char* text) {
    if (*text == 0) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// After the letter: nothing, digits, or "-" and digits.
bool IsSwitchEnding(const char* rest) {
    if (*rest == 0) return true;
    if (*rest == '-') return IsDigits(rest + 1);
    return IsDigits(rest);
}

bool IsSwitchShaped(const char* argument, bool (*letterTest)(char)) {
    return (argument[0] == '/' || argument[0] == '-') && letterTest(argument[1]) &&
           IsSwitchEnding(argument + 2);
}

bool IsControllerLetter(char c) { return c == '#'; }

// An extension is a dot in the last component; "/" ends a component here.
bool HasPosixExtension(const char* name) {
    // Searching from the end, a slash met before a dot means the dots belong to folders:
    // "a.b/clip" has no extension.
    for (size_t i = std::strlen(name); i > 0; --i) {
        if (name[i - 1] == '.') return true;
        if (name[i - 1] == '/') return false;
    }
    return false;
}

// The name as it will be opened: an existing file as it is, any other name
// with the default extension when it has none.
bool ResolveName(std::string* out, const char* argument) {
    size_t length = std::strlen(argument);
    if (argument[0] == ':' || HasPosixExtension(argument) || NamesExistingFile(argument)) {
        *out = argument;
        return length < kFileNameSize;
    }
    if (length + sizeof kDefaultExtension > kFileNameSize) return false;
    *out = std::string(argument) + kDefaultExtension;
    // The default extension wins when both spellings exist. When neither does, it stays on the
    // name and the result is still true: a missing file is not reported here.
    if (NamesExistingFile(out->c_str())) return true;
    std::string lower = std::string(argument) + ".qrb";
    if (NamesExistingFile(lower.c_str())) *out = lower;
    return true;
}

// Writes 14 characters and no terminator, so a token inside the text can be rewritten without
// touching what follows. Values 2 and 15 give the mark and 000002-000015.
void WriteRangeToken(char* at, uint32_t first, uint32_t last) {
    // Six digits each, whatever the values (they stay below kMaxArgumentNames).
    at[0] = kTokenMark;
    at[1 + kIndexDigits] = '-';
    for (size_t i = 0; i < kIndexDigits; ++i, first /= 10, last /= 10) {
        at[kIndexDigits - i] = char('0' + first % 10);
        at[kRangeTokenLength - 1 - i] = char('0' + last % 10);
    }
}

// "first-last" of a range token at text, or false.
bool ReadRangeToken(const char* text, uint32_t* first, uint32_t* last) {
    if (text[0] != kTokenMark) return false;
    uint32_t values[2] = {};
    const char* p = text + 1;
    for (int part = 0; part < 2; ++part) {
        for (size_t i = 0; i < kIndexDigits; ++i, ++p) {
            if (*p < '0' || *p > '9') return false;
            values[part] = values[part] * 10 + uint32_t(*p - '0');
        }
        if (part == 0 && *p++ != '-') return false;
    }
    // The token must be a whole word.
    if (*p != 0 && *p != ' ' && *p != '\t') return false;
    *first = values[0];
    *last = values[1];
    // Both indexes are checked against the table here, so a caller can use them directly.
    return *first <= *last && *last < ArgumentNames.size();
}

// Appends a blank (unless first) and the word; false when it does not fit.
bool AppendWord(char* text, size_t& length, const char* word) {
    size_t wordLength = std::strlen(word);
    size_t needed = length + (length ? 1 : 0) + wordLength;
    // The sum leaves out the terminator, so equality is already too long. Text and length are
    // unchanged on failure.
    if (needed >= kCommandTextSize) return false;
    if (length) text[length++] = ' ';
    std::memcpy(text + length, word, wordLength + 1);
    length += wordLength;
    return true;
}

// The first name puts the range token in the text; later ones widen it.
bool AddFileName(char* text, size_t& length, size_t& tokenAt, const char* argument) {
    if (ArgumentNames.size() == kMaxArgumentNames) return false;
    std::string name;
    if (!ResolveName(&name, argument)) return false;
    ArgumentNames.push_back(std::move(name));
    uint32_t last = uint32_t(ArgumentNames.size() - 1);
    // The names form one run of indexes even when switches stand between them: "a -l3 b" becomes
    // the token 000000-000001 followed by /l3.
    if (last > 0) {
        WriteRangeToken(text + tokenAt, 0, last);
        return true;
    }
    char token[kRangeTokenLength + 1] = {};
    WriteRangeToken(token, 0, 0);
    if (!AppendWord(text, length, token)) return false;
    tokenAt = length - kRangeTokenLength;
    return true;
}

}  // namespace

void ClearArgumentNames() { ArgumentNames.clear(); }

bool BuildPosixCommandText(char* commandText, int count, const char* const* arguments) {
    ClearArgumentNames();
    commandText[0] = 0;
    size_t length = 0, tokenAt = 0;
    bool fits = true;
    for (int i = 0; i < count && fits; ++i) {
        const char* argument = arguments[i];
        if (!argument || argument[0] == 0) continue;
        // Tested first, so an existing file named like a switch is taken as a file.
        if (NamesExistingFile(argument)) {
            fits = AddFileName(commandText, length, tokenAt, argument);
        } else if (std::strcmp(argument, ",") == 0) {
            continue;
        } else if (IsSwitchShaped(argument, IsControllerLetter)) {
            continue;
        } else if (IsSwitchShaped(argument, IsSwitchLetter)) {
            char word[kCommandTextSize];
            fits = CopyBoundedText(word, sizeof word, argument);
            word[0] = '/';
            fits = fits && AppendWord(commandText, length, word);
        } else if (argument[0] == '-') {
            fits = AppendWord(commandText, length, "/?");
        } else {
            // Also takes paths such as /films/clip, which begin with a slash but are not
            // switch-shaped.
            fits = AddFileName(commandText, length, tokenAt, argument);
        }
    }
    // No half-built text or table is left behind.
    if (!fits) {
        commandText[0] = 0;
        ClearArgumentNames();
    }
    return fits;
}

bool TakeArgumentName(char* name, uint32_t capacity, char* list) {
    uint32_t first = 0, last = 0;
    if (!ReadRangeToken(list, &first, &last)) return false;
    // A name too long for the buffer comes back empty but still counts as taken.
    if (!CopyBoundedText(name, capacity, ArgumentNames[first].c_str())) name[0] = 0;
    // A range 0-2 becomes 1-2 in place. Taking the last name removes the token and closes the gap,
    // the + 1 moving the terminator along.
    if (first < last) {
        WriteRangeToken(list, first + 1, last);
    } else {
        const char* rest = list + kRangeTokenLength;
        std::memmove(list, rest, std::strlen(rest) + 1);
        TrimText(list);
    }
    return true;
}

void ExpandArgumentName(char* name, uint32_t capacity) {
    if (name[0] != kTokenMark || name[1] == 0) return;
    uint32_t index = 0;
    for (const char* p = name + 1; *p; ++p) {
        // The limit is tested before the multiplication, so index stays below 1000000 and cannot
        // overflow. A range token is left alone because of its "-".
        if (*p < '0' || *p > '9' || index >= kMaxArgumentNames) return;
        index = index * 10 + uint32_t(*p - '0');
    }
    if (index >= ArgumentNames.size()) return;
    CopyBoundedText(name, capacity, ArgumentNames[index].c_str());
}

bool IsArgumentName(const char* name) {
    for (const std::string& kept : ArgumentNames)
        if (kept == name) return true;
    return false;
}
