#include "player/posix_arguments.h"

#include <sys/stat.h>

#include <cstring>

#include "player/command_line.h"

namespace {

constexpr char kTokenMark = 0x7F;

// The file names of the current command line, in the order given.
struct ArgumentNameTable {
    uint32_t count = 0;
    char names[kMaxArgumentNames][kFileNameSize] = {};
};

ArgumentNameTable ArgumentNames;

bool NamesExistingFile(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsSwitchLetter(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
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
    for (size_t i = std::strlen(name); i > 0; --i) {
        if (name[i - 1] == '.') return true;
        if (name[i - 1] == '/') return false;
    }
    return false;
}

// The name as it will be opened: an existing file as it is, any other name
// with the default extension when it has none.
bool ResolveName(char* out, const char* argument) {
    size_t length = std::strlen(argument);
    if (argument[0] == ':' || HasPosixExtension(argument) || NamesExistingFile(argument))
        return CopyBoundedText(out, kFileNameSize, argument);
    if (length + sizeof kDefaultExtension > kFileNameSize) return false;
    std::memcpy(out, argument, length);
    std::memcpy(out + length, kDefaultExtension, sizeof kDefaultExtension);
    if (NamesExistingFile(out)) return true;
    std::memcpy(out + length, ".qrb", sizeof ".qrb");
    if (NamesExistingFile(out)) return true;
    std::memcpy(out + length, kDefaultExtension, sizeof kDefaultExtension);
    return true;
}

// Appends a blank (unless first) and the word; false when it does not fit.
bool AppendWord(char* text, size_t& length, const char* word) {
    size_t wordLength = std::strlen(word);
    size_t needed = length + (length ? 1 : 0) + wordLength;
    if (needed >= kCommandTextSize) return false;
    if (length) text[length++] = ' ';
    std::memcpy(text + length, word, wordLength + 1);
    length += wordLength;
    return true;
}

bool AddFileName(char* text, size_t& length, const char* argument) {
    ArgumentNameTable& table = ArgumentNames;
    if (table.count == kMaxArgumentNames) return false;
    if (!ResolveName(table.names[table.count], argument)) return false;
    char token[16];
    uint32_t index = table.count++;
    char* end = token;
    *end++ = kTokenMark;
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index);
    while (count) *end++ = digits[--count];
    *end = 0;
    return AppendWord(text, length, token);
}

}  // namespace

void ClearArgumentNames() { ArgumentNames.count = 0; }

bool BuildPosixCommandText(char* commandText, int count, const char* const* arguments) {
    ClearArgumentNames();
    commandText[0] = 0;
    size_t length = 0;
    bool fits = true;
    for (int i = 0; i < count && fits; ++i) {
        const char* argument = arguments[i];
        if (!argument || argument[0] == 0) continue;
        if (NamesExistingFile(argument)) {
            fits = AddFileName(commandText, length, argument);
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
            fits = AddFileName(commandText, length, argument);
        }
    }
    if (!fits) {
        commandText[0] = 0;
        ClearArgumentNames();
    }
    return fits;
}

void ExpandArgumentName(char* name, uint32_t capacity) {
    if (name[0] != kTokenMark || name[1] == 0) return;
    uint32_t index = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9' || index >= kMaxArgumentNames) return;
        index = index * 10 + uint32_t(*p - '0');
    }
    if (index >= ArgumentNames.count) return;
    CopyBoundedText(name, capacity, ArgumentNames.names[index]);
}

bool IsArgumentName(const char* name) {
    for (uint32_t i = 0; i < ArgumentNames.count; ++i)
        if (std::strcmp(ArgumentNames.names[i], name) == 0) return true;
    return false;
}
