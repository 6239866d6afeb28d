/*
 * Turns a name into a path and a byte offset, trying the readings in a fixed order. A name that
 * exists as a regular file is taken whole; only otherwise is it split at its last colon into
 * holder and offset. An existing file is then told apart by its first four bytes, by its size and
 * last by a search for a self-play slot, whose text SlotVideoOffset parses. Both ways of getting
 * an offset keep it inside the file and within signed 32 bits.
 */
#include "video_source.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/quorbselfplay/self_play_copy.h"

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'B', '2'};
// A program larger than this is not one of ours; its slot is not looked for.
constexpr uint64_t kLargestProgram = 256ull << 20;
// The container keeps file positions in 32 bits and seeks by signed ones.
constexpr uint64_t kLargestOffset = 0x7FFFFFFFu;

bool IsFile(const std::string& path, uint64_t* bytes) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *bytes = uint64_t(info.st_size);
    return true;
}

// "name:digits" with an existing name; the name may itself hold colons.
bool SplitHolderName(const std::string& name, std::string* path, uint64_t* offset) {
    size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return false;
    uint64_t value = 0;
    for (size_t i = colon + 1; i < name.size(); ++i) {
        // The limit is tested before the multiplication, so value * 10 + 9 still fits in 64 bits.
        // The outputs are set only once the whole number has passed.
        if (name[i] < '0' || name[i] > '9' || value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + uint64_t(name[i] - '0');
    }
    *path = name.substr(0, colon);
    *offset = value;
    return true;
}

}  // namespace

int64_t SlotVideoOffset(const char* text, size_t length) {
    if (length < 2 || text[0] != ':') return -1;
    int64_t value = 0;
    size_t i = 1;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) return -1;
        value = value * 10 + (text[i] - '0');
    }
    // i == 1 means no digit followed the colon. The number must end at a space, a zero byte or the
    // end of the text, so ":95232 /L" passes and ":95232x" does not.
    if (i == 1 || (i < length && text[i] != ' ' && text[i] != 0)) return -1;
    return value;
}

bool ResolveVideoSource(const std::string& name, VideoSource* source, std::string* error) {
    *source = VideoSource{name, 0};
    uint64_t bytes = 0;
    // The whole name is tried first, so a file really called "clip:12" opens as itself and not as
    // offset 12 of "clip".
    if (!IsFile(name, &bytes)) {
        std::string path;
        uint64_t offset = 0;
        if (SplitHolderName(name, &path, &offset) && IsFile(path, &bytes)) {
            if (offset > kLargestOffset) {
                *error = "offset " + std::to_string(offset) + " is beyond what the player can reach";
                return false;
            }
            // An offset equal to the size is refused too, as no byte lies there.
            if (offset >= bytes) {
                *error = "offset " + std::to_string(offset) + " lies past the end of " + path + " (" +
                         std::to_string(bytes) + " bytes)";
                return false;
            }
            *source = VideoSource{path, offset};
        }
        return true;  // a missing file is named by the open
    }
    char start[4] = {};
    std::ifstream in(name, std::ios::binary);
    in.read(start, sizeof start);
    if (in.gcount() == 4 && std::memcmp(start, kMagic, 4) == 0) return true;
    if (bytes < quorbselfplay::kSlotSize || bytes > kLargestProgram) return true;
    in.seekg(0);
    std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int64_t slot = quorbselfplay::FindSelfPlaySlot(program);
    if (slot < 0) return true;
    const char* text = reinterpret_cast<const char*>(program.data() + slot + quorbselfplay::kSlotTextOffset);
    // The text may fill its field without a closing zero, so the search for one is bounded.
    size_t length = strnlen(text, quorbselfplay::kSlotTextSize);
    if (length == 0) {
        *error = "is a player program without a video of its own";
        return false;
    }
    int64_t offset = SlotVideoOffset(text, length);
    // The sign is tested first, since -1 cast to unsigned would be a huge offset.
    if (offset < 0 || uint64_t(offset) >= bytes || uint64_t(offset) > kLargestOffset) {
        *error = "is a player program whose self-play slot names no video in it ('" + std::string(text, length) +
                 "')";
        return false;
    }
    source->offset = uint64_t(offset);
    return true;
}
