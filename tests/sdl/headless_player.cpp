/*
 * Runs the player once to its end under SDL's dummy video and disk audio drivers and hands back
 * its exit status and both output streams. The sound stays in the caller's file; ReadBytes loads
 * it raw and WithoutSilence strips the filler, so the rest can be compared with an encoded track.
 */
#include "headless_player.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "x_session.h"

Played PlayHeadless(const std::vector<std::string>& arguments, const std::string& soundFile,
                    const std::string& directory) {
    std::string errors = TempPath("stderr.txt"), output = TempPath("stdout.txt");
    PlayerProcess player;
    std::map<std::string, std::string> environment{{"SDL_VIDEODRIVER", "dummy"},
                                                   {"SDL_AUDIODRIVER", "disk"},
                                                   {"SDL_DISKAUDIOFILE", soundFile},
                                                   {"QUORB_NO_MESSAGE_BOXES", "1"}};
    // merge leaves keys already present alone, so the settings above win over any of the same
    // name.
    environment.merge(ForeignLeaksIgnored());
    Played played;
    // If the start fails, ended stays false and EndedWith is false for every status.
    if (player.Start(arguments, environment, errors, output, directory)) {
        played.ended = player.WaitForExit(60, &played.status);
        played.errors = ReadTextFile(errors);
        played.output = ReadTextFile(output);
    }
    std::remove(errors.c_str());
    std::remove(output.c_str());
    return played;
}

bool EndedWith(const Played& p, int status) { return p.ended && WIFEXITED(p.status) && WEXITSTATUS(p.status) == status; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& bytes) { return WithoutSilence(bytes, 8); }

std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t>& bytes, uint32_t bits) {
    std::vector<uint8_t> kept;
    if (bits == 8) {
        for (uint8_t b : bytes)
            if (b != 0x80) kept.push_back(b);
        return kept;
    }
    // Steps by whole samples, so 00 01 keeps its zero byte; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) continue;
        kept.push_back(bytes[i]);
        kept.push_back(bytes[i + 1]);
    }
    return kept;
}
