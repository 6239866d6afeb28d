// quorbselfplay PLAYER VIDEO OUT [switches]: writes OUT, a copy of the
// player that plays VIDEO when started with no argument. The switches are
// stored with it and apply to every run, e.g. "/L" to loop endlessly.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/common/regular_file.h"
#include "tools/quorbselfplay/self_play_copy.h"

namespace {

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
    std::string error;
    for (int input = 1; input <= 2; ++input) {
        if (quorbtools::ReadRegularFile(argv[input], input == 1 ? &program : &video, &error)) continue;
        std::fprintf(stderr, "quorbselfplay: %s: %s\n", argv[input], error.c_str());
        return 1;
    }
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
