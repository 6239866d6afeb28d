// quorbdump export speed on synthetic 10-second clips with a 22050 Hz
// 16-bit stereo track, 320 x 240 and 640 x 480: reported as the real-time
// factor (seconds of clip per second of export), as a ratio against
// quorbdump md5 on the same clip in the same run (decoding alone), and as
// the output's size against the Quorbel file's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

namespace {

using namespace quorbenc;
namespace fs = std::filesystem;

constexpr double kClipSeconds = 10.0;

// The clips and outputs, removed when the benchmark program ends.
struct BenchFolder {
    fs::path path = fs::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()));
    BenchFolder() { fs::create_directories(path); }
    ~BenchFolder() { fs::remove_all(path); }
} folder;

fs::path Folder() { return folder.path; }

std::string Clip(uint32_t width, uint32_t height) {
    static std::map<uint32_t, std::string> clips;
    std::string& path = clips[width];
    if (!path.empty()) return path;
    path = (Folder() / ("clip" + std::to_string(width) + ".Qrb")).string();
    EncoderInput input = MakeSyntheticInput(SyntheticPicture::Sprites, {width, height, 150, 1}, -6666,
                                            SyntheticSound::Tone, {TrackFormat{22050, 16, 2, true}});
    FileSummary summary;
    std::string error;
    if (!EncodeToPath(input, path.c_str(), &summary, &error)) std::abort();
    return path;
}

double Run(const std::string& words) {
    std::string command = std::string("'") + QUORBDUMP_PATH + "' " + words + " >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Export(benchmark::State& state, const char* extension) {
    uint32_t width = uint32_t(state.range(0)), height = width * 3 / 4;
    std::string clip = Clip(width, height);
    std::string out = (Folder() / (std::string("out") + extension)).string();
    double exporting = 0, decoding = 0;
    for (auto _ : state) {
        exporting += Run("export '" + clip + "' '" + out + "' --force");
        decoding += Run("md5 '" + clip + "'");
    }
    double n = double(state.iterations());
    state.counters["x_realtime"] = kClipSeconds * n / exporting;
    state.counters["vs_md5"] = exporting / decoding;
    uintmax_t bytes = fs::file_size(out);
    if (std::string(extension) == ".y4m") bytes += fs::file_size(fs::path(out).replace_extension(".wav"));
    state.counters["size_vs_qrb"] = double(bytes) / double(fs::file_size(clip));
}

}  // namespace

BENCHMARK_CAPTURE(Export, gif, ".gif")->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, webm, ".webm")->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Export, y4m, ".y4m")->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
