// quorbselfplay PLAYER VIDEO OUT [switches]: writes OUT, a copy of the
// player that plays VIDEO when started with no argument. The switches are
// stored with it and apply to every run, e.g. "/L" to loop endlessly.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/quorbselfplay/self_play_copy.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteWhole(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quorbselfplay PLAYER VIDEO OUT [switches]\n");
        return 2;
    }
    std::string switches;
    for (int i = 4; i < argc; ++i) {
        if (!switches.empty()) switches += ' ';
        switches += argv[i];
    }
    std::vector<uint8_t> program, video, copy;
    if (!ReadWhole(argv[1], &program)) {
        std::fprintf(stderr, "quorbselfplay: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!ReadWhole(argv[2], &video)) {
        std::fprintf(stderr, "quorbselfplay: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string error;
    if (!quorbselfplay::MakeSelfPlayingCopy(program, video, switches, &copy, &error)) {
        std::fprintf(stderr, "quorbselfplay: %s\n", error.c_str());
        return 1;
    }
    if (!WriteWhole(argv[3], copy)) {
        std::fprintf(stderr, "quorbselfplay: cannot write %s\n", argv[3]);
        return 1;
    }
    struct stat info;
    if (stat(argv[1], &info) == 0) chmod(argv[3], info.st_mode & 07777);
    std::printf("%s: %s with the video at %zu\n", argv[3], quorbselfplay::SlotText(program.size(), switches).c_str(),
                program.size());
    return 0;
}
