// A folder of the running test under the test temporary folder (TMPDIR),
// removed with everything in it when the test ends, however it ends, so
// that no run leaves files behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace scratch_folder {

class RemoveAtTestEnd : public ::testing::EmptyTestEventListener {
public:
    std::map<std::string, std::filesystem::path> folders;  // by prefix
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (const auto& [prefix, folder] : folders) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        folders.clear();
    }
};

inline RemoveAtTestEnd& Remover() {
    // Owned by GoogleTest once appended.
    static RemoveAtTestEnd* remover = [] {
        auto* made = new RemoveAtTestEnd;
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *remover;
}

}  // namespace scratch_folder

// prefix + the process id + a count, made at a test's first call with this
// prefix and the same folder at its later ones. Short, as the player limits
// the length of its file list; ends without a separator.
inline std::string TestScratchFolder(const std::string& prefix) {
    static int made = 0;
    scratch_folder::RemoveAtTestEnd& remover = scratch_folder::Remover();
    auto known = remover.folders.find(prefix);
    if (known != remover.folders.end()) return known->second.string();
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                   (prefix + std::to_string(getpid()) + "_" + std::to_string(made++));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    remover.folders[prefix] = folder;
    return folder.string();
}
