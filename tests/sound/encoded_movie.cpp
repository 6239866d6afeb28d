/*
 * Builds a synthetic picture with one tone track, encodes it in memory and writes the bytes to the
 * temporary directory. Path is filled in last, so a failed encode or write returns an empty Path
 * with Pcm and Format already set, and RemoveMovie then has nothing to delete.
 */
#include "encoded_movie.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tools/encoder/synthetic.h"

EncodedMovie EncodeMovie(const char* name, uint32_t frames, const quorbenc::TrackFormat& format,
                         uint32_t width, uint32_t height, quorbenc::SyntheticPicture picture) {
    quorbenc::SyntheticSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frames = frames;
    quorbenc::EncoderInput input = quorbenc::MakeSyntheticInput(
        picture, settings, -6666, quorbenc::SyntheticSound::Tone, {format});
    EncodedMovie movie;
    movie.Pcm = input.tracks[0].pcm;
    movie.Format = format;
    quorbenc::EncodedFile file;
    std::string error;
    if (!quorbenc::EncodeFile(input, &file, &error)) return movie;
    // The clock count keeps the names apart when one test encodes under the same name again.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 (std::string(name) + "_" + std::to_string(stamp) + ".qrb");
    if (!quorbenc::WriteFileBytes(path.string().c_str(), file.bytes, &error)) return movie;
    movie.Path = path.string();
    return movie;
}

void RemoveMovie(const EncodedMovie& movie) {
    if (!movie.Path.empty()) std::remove(movie.Path.c_str());
}
