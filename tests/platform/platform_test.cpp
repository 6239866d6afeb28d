/*
 * Exercises the platform layer: reading files, the millisecond clock, debug output and integer
 * settings. The clock and debug tests plug in a function of their own and pass null when done,
 * since the replacement outlives the call that set it. The settings test steers the lookup through
 * environment variables and a scratch ini file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "scratch_folder.h"

namespace {

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!dir) dir = std::getenv("TEMP");
#endif
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

TEST(Files, ReadSeekAndMissingFile) {
    std::string path = TempPath("quorb_platform_test.bin");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Each byte holds the low 8 bits of its offset, so the contents prove the position: offset
    // 9995 holds 11.
    for (int i = 0; i < 10000; ++i) std::fputc(i & 0xFF, out);
    std::fclose(out);

    FileHandle file = FileOpenForReading(path.c_str());
    ASSERT_NE(file, kInvalidFile);
    unsigned char buffer[16];
    EXPECT_EQ(FileRead(file, buffer, 4), 4u);
    EXPECT_EQ(buffer[3], 3);
    // Moving by 0 from the current place reports the position without changing it.
    EXPECT_EQ(FileSeek(file, 0, SeekFrom::Current), 4u);
    EXPECT_EQ(FileSeek(file, 9995, SeekFrom::Begin), 9995u);
    EXPECT_EQ(FileRead(file, buffer, 16), 5u) << "a read at the end returns what is left";
    EXPECT_EQ(buffer[0], 9995 & 0xFF);
    EXPECT_EQ(FileRead(file, buffer, 16), 0u);
    FileClose(file);
    std::remove(path.c_str());

    EXPECT_EQ(FileOpenForReading(TempPath("quorb_no_such_file.bin").c_str()), kInvalidFile);
}

uint32_t fakeNow = 0;
uint32_t FakeClock() { return fakeNow; }

TEST(Clock, TestsCanReplaceTheClock) {
    SetClockSource(FakeClock);
    fakeNow = 1234;
    EXPECT_EQ(ClockMilliseconds(), 1234u);
    fakeNow = 0xFFFFFFFFu;
    EXPECT_EQ(ClockMilliseconds(), 0xFFFFFFFFu);
    SetClockSource(nullptr);
    uint32_t a = ClockMilliseconds();
    uint32_t b = ClockMilliseconds();
    // Unsigned subtraction survives a wrap of the counter, while a small step backwards would give
    // a huge difference.
    EXPECT_LE(b - a, 1000u) << "the real clock does not run backwards";
}

std::string caught;
void CatchDebug(const char* text) { caught += text; }

TEST(Debug, LinesCanBeCaught) {
    SetDebugSink(CatchDebug);
    DebugOutput("one\r\n");
    DebugOutput("two\r\n");
    SetDebugSink(nullptr);
    EXPECT_EQ(caught, "one\r\ntwo\r\n");
}

#ifndef _WIN32
TEST(Profile, EnvironmentThenIniFileThenFallback) {
    std::string folder = TestScratchFolder("quorb_profile_");
    FILE* ini = std::fopen((folder + "/quorbel.ini").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    // Another section comes first with the same key, and the wanted line has blanks, a lower-case
    // key and a trailing comment.
    std::fputs("[Other]\nDebug=7\n[Quorbel]\n debug = 1 ; comment\n", ini);
    std::fclose(ini);

    unsetenv("QUORBEL_DEBUG");
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(ProfileInt("Quorbel", "Debug", 0), 1);
    EXPECT_EQ(ProfileInt("Quorbel", "Missing", 42), 42);
    setenv("QUORBEL_DEBUG", "257", 1);
    EXPECT_EQ(ProfileInt("Quorbel", "Debug", 0), 257);
    unsetenv("QUORBEL_DEBUG");
    // No ini file lies here, so only the fallback remains.
    setenv("XDG_CONFIG_HOME", (folder + "/none").c_str(), 1);
    EXPECT_EQ(ProfileInt("Quorbel", "Debug", 5), 5);
}
#endif

}  // namespace
