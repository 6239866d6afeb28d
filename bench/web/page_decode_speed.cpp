// Decodes each file named on the command line as the web page's speed hook
// does and prints its nanoseconds per pixel, one line per file.
#include <cstdio>

#include "web/module/page_dumps.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_decode_speed FILE.Qrb...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        double nanoseconds = 0;
        std::string message;
        if (TimeDecoding(argv[i], &nanoseconds, &message)) {
            std::printf("%s %.3f\n", argv[i], nanoseconds);
        } else {
            std::fprintf(stderr, "page_decode_speed: %s\n", message.c_str());
            status = 1;
        }
    }
    return status;
}
