// Any program that links the library exports it under the decorated names
// of the standard Win32 calling convention.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "quorb/quorbblit.h"

namespace {

// The number after @ is the bytes of arguments on the stack, four for each: QuorbBlit takes
// eleven, so 44, and QuorbBlitTrans adds the key for 48. A changed parameter list changes the
// name.
const char* const kExportedNames[] = {
    "_QuorbBlitOpen@4",          "_QuorbBlitSetFlags@8",        "_QuorbBlitSetPalette@12",
    "_QuorbBlitString@8",        "_QuorbBlitClose@4",           "_QuorbBlit@44",
    "_QuorbBlitTrans@48",        "_QuorbBlitMask@52",           "_QuorbBlitMerge@52",
    "_QuorbBlitClear@32",        "_QuorbBufferToBuffer@32",     "_QuorbBufferToBufferTrans@36",
    "_QuorbBufferToBufferMask@40", "_QuorbBufferToBufferMerge@40",
};

// A null module name means the running program itself, so the lookup sees what this executable
// exports.
void* Exported(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
}

TEST(BlitExports, EveryOperationIsExportedByItsDecoratedName) {
    for (const char* name : kExportedNames) EXPECT_NE(Exported(name), nullptr) << name;
    EXPECT_EQ(Exported("_QuorbBlit@44"), reinterpret_cast<void*>(&QuorbBlit));
}

TEST(BlitExports, CallableThroughTheExportTable) {
    using OpenFn = BlitContext*(__stdcall*)(uint32_t);
    using StringFn = char*(__stdcall*)(BlitContext*, char*);
    using ClearFn = void(__stdcall*)(BlitContext*, void*, int32_t, int32_t, int32_t, int32_t,
                                     int32_t, int32_t);
    using CloseFn = void(__stdcall*)(BlitContext*);
    // The pointer types must say __stdcall: the called function removes its own arguments, and a
    // mismatch would upset the stack.
    auto open = reinterpret_cast<OpenFn>(Exported("_QuorbBlitOpen@4"));
    auto describe = reinterpret_cast<StringFn>(Exported("_QuorbBlitString@8"));
    auto clear = reinterpret_cast<ClearFn>(Exported("_QuorbBlitClear@32"));
    auto close = reinterpret_cast<CloseFn>(Exported("_QuorbBlitClose@4"));
    ASSERT_TRUE(open && describe && clear && close);

    BlitContext* context = open(0x8);
    ASSERT_NE(context, nullptr);
    char text[31];
    describe(context, text);
    // Compares 19 characters, because " using MMX" may follow.
    EXPECT_EQ(std::strncmp(text, "8-bit 2x Interlaced", 19), 0);
    uint8_t pixels[6] = {0, 0, 0, 0, 0, 0};
    // Pitch 3, column 1, two by two pixels: column 0 stays 0 in both rows. The colour -0x17 must
    // be stored as 0x17, not as its low byte 0xE9.
    clear(context, pixels, 3, 1, 0, 2, 2, -0x17);
    const uint8_t expected[6] = {0, 0x17, 0x17, 0, 0x17, 0x17};
    EXPECT_EQ(std::memcmp(pixels, expected, 6), 0);
    close(context);
}

}  // namespace
