// quorbenc on true-colour PNG frames with sound, run as the command users
// run: its speed as the real-time factor of the clip (15 frames per second),
// and its peak memory for 15 and for 60 frames of one 640 x 480 scene, the
// difference being what a longer scene costs. The frames are written to a
// temporary folder for the run and removed after it. QUORBENC=PATH runs
// another build of quorbenc instead.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kFramesPerSecond = 15.0;

// A camera drifting over a smooth picture, with some grain or without:
// thousands of colours, one scene, as a video of the real world or a
// rendered one gives the quantiser.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t frame, bool grainy) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t grain = 12345 + frame * 7919;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            grain = grain * 1103515245u + 12345u;
            const uint32_t wx = x + 3 * frame, noise = grainy ? (grain >> 24) & 7 : 0;
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t((wx * 255 / (width + 300)) + noise);
            p[1] = uint8_t(y * 200 / height + ((wx / 37) & 31) + noise);
            p[2] = uint8_t(((wx + y) * 3 / 4) ^ noise);
        }
    return rgb;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgb.data() + size_t(y) * width * 3);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

struct Clip {
    std::filesystem::path folder;
    std::vector<std::string> files;
    ~Clip() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

bool MakeClip(uint32_t width, uint32_t height, uint32_t frames, bool grainy, Clip& clip) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tc-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    clip.folder = pattern;
    for (uint32_t f = 0; f < frames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%04u.png", f);
        clip.files.push_back(clip.folder.string() + name);
        if (!WritePng(clip.files.back(), Picture(width, height, f, grainy), width, height)) return false;
    }
    return true;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMegabytes = 0;
};

// quorbenc with the clip's frames and a synthetic sound track.
Run Encode(const Clip& clip, const std::vector<std::string>& extra) {
    const char* program = std::getenv("QUORBENC");
    std::vector<std::string> words = {program && *program ? program : QUORBENC_PATH, "--quiet", "--sound", "tone"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.insert(words.end(), clip.files.begin(), clip.files.end());
    words.push_back((clip.folder / "out.Qrb").string());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return run;
}

void EncodeTrueColour(benchmark::State& state) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1)), frames = 60;
    Clip clip;
    if (!MakeClip(width, height, frames, state.range(3) != 0, clip)) {
        state.SkipWithError("cannot write the frames");
        return;
    }
    // The third argument, when not 0, is the --quantise-speed given; the
    // fourth says whether the pictures have grain.
    std::vector<std::string> options;
    if (state.range(2)) options = {"--quantise-speed", std::to_string(state.range(2))};
    double best = 1e30;
    for (auto _ : state) {
        Run run = Encode(clip, options);
        if (!run.ok) {
            state.SkipWithError("quorbenc failed");
            return;
        }
        best = std::min(best, run.seconds);
    }
    state.counters["realtime_x"] = double(frames) / kFramesPerSecond / best;
}

// Peak memory of one scene of 15 frames and of 60, and the difference.
void SceneMemory(benchmark::State& state) {
    Clip clip;
    if (!MakeClip(640, 480, 60, true, clip)) {
        state.SkipWithError("cannot write the frames");
        return;
    }
    Clip shortClip;
    shortClip.files.assign(clip.files.begin(), clip.files.begin() + 15);
    Run shortRun, longRun;
    for (auto _ : state) {
        shortClip.folder = clip.folder;
        shortRun = Encode(shortClip, {});
        shortClip.folder.clear();
        longRun = Encode(clip, {});
    }
    if (!shortRun.ok || !longRun.ok) {
        state.SkipWithError("quorbenc failed");
        return;
    }
    state.counters["peak_mb_15"] = shortRun.peakMegabytes;
    state.counters["peak_mb_60"] = longRun.peakMegabytes;
    state.counters["extra_mb"] = longRun.peakMegabytes - shortRun.peakMegabytes;
}

BENCHMARK(EncodeTrueColour)
    ->ArgNames({"width", "height", "speed", "grain"})
    ->Args({320, 240, 0, 1})
    ->Args({640, 480, 0, 1})
    ->Args({320, 240, 10, 1})
    ->Args({640, 480, 10, 1})
    ->Args({320, 240, 0, 0})
    ->Args({640, 480, 0, 0})
    ->Args({320, 240, 10, 0})
    ->Args({640, 480, 10, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SceneMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
