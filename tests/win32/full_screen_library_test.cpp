// The full-screen back-end and our DISPDIB.DLL under Wine, on the screen
// Wine gives a program without an X display. The library's 320 x 200 mode
// is the display memory at its fixed address, so what a message did to the
// screen can be read back there. Built into the player's folder, where the
// library is.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/display_driver.h"
#include "display/graphics_buffer_ops.h"
#include "display/win32/gdi_display.h"
#include "display/win32/gdi_full_screen.h"
#include "platform/win32/dispdib/dispdib_messages.h"

namespace {

constexpr uint32_t kScreenWidth = 320, kScreenHeight = 200;

// A read past a message's data ends the program at once, rather than in
// Wine's crash dialog.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
    std::fprintf(stderr, "fault %08lx at %p\n", fault->ExceptionRecord->ExceptionCode,
                 fault->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
const LPTOP_LEVEL_EXCEPTION_FILTER kPreviousFilter = SetUnhandledExceptionFilter(EndOnFault);

uint8_t* DisplayMemory() { return FullScreenDisplayMemory(); }

std::vector<uint8_t> Screen() {
    return std::vector<uint8_t>(DisplayMemory(), DisplayMemory() + kScreenWidth * kScreenHeight);
}

// Bytes that end where an inaccessible page begins: reading one past them
// crashes the test.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : size_(size) {
        size_t pages = (size + 4095) / 4096 * 4096;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_) VirtualProtect(base_ + pages, 4096, PAGE_NOACCESS, &old);
        data_ = base_ ? base_ + pages - size : nullptr;
    }
    GuardedBytes(GuardedBytes&& other) noexcept : size_(other.size_), base_(other.base_), data_(other.data_) {
        other.base_ = other.data_ = nullptr;
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

LRESULT Send(HWND window, uint32_t code, GuardedBytes& bytes) {
    COPYDATASTRUCT copy = {};
    copy.dwData = code;
    copy.cbData = DWORD(bytes.size());
    copy.lpData = bytes.data();
    return SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

// An 8-bit header of this size, then as many bytes as asked for.
GuardedBytes Header(int32_t width, int32_t height, size_t size = dispdib::kHeaderBytes, uint16_t bits = 8) {
    GuardedBytes bytes(size);
    std::memset(bytes.data(), 0, size);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    std::memcpy(bytes.data(), &header, size < sizeof header ? size : sizeof header);
    return bytes;
}

GuardedBytes Frame(size_t size, uint8_t firstValue) {
    GuardedBytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes.data()[i] = uint8_t(firstValue + i);
    return bytes;
}

class DispDibLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadFullScreenLibrary()) << "no DISPDIB.DLL beside the test";
        if (!DisplayMemory()) GTEST_SKIP() << "the display memory could not be mapped here";
        window_ = CreateWindowExA(0, dispdib::kWindowClass, "", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(window_);
    }
    void TearDown() override {
        if (window_) {
            SendMessageA(window_, dispdib::kCloseMessage, 0, 0);
            DestroyWindow(window_);
        }
    }
    // The 320 x 200 mode for a DIB of this size, active and blank.
    void OpenDirect(int32_t width, int32_t height) {
        GuardedBytes header = Header(width, height);
        Send(window_, dispdib::kOpen320x200, header);
        SendMessageA(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    }
    HWND window_ = nullptr;
};

// A frame is copied as whole rows, no more than the message carries, and
// centred in the mode with what lies outside it cut off.
TEST_F(DispDibLibrary, FramesLandCentredAndOnlyWhatTheyCarry) {
    struct Case {
        const char* what;
        int32_t width, height;
        size_t bytes;
        int32_t rowsCopied;
    } cases[] = {
        {"a whole 160 x 120 bottom-up frame", 160, 120, 160 * 120, 120},
        {"ten rows and five bytes of one", 160, 120, 160 * 10 + 5, 10},
        {"fewer bytes than a row", 160, 120, 3, 0},
        {"top-down rows", 160, -120, 160 * 120, 120},
        {"wider than the mode", 400, 10, 400 * 10, 10},
        {"taller than the mode", 8, 300, 8 * 300, 300},
        {"more bytes than the frame", 16, 4, 16 * 4 + 100, 4},
        {"an odd width", 7, 3, 7 * 3, 3},
    };
    for (const Case& c : cases) {
        OpenDirect(c.width, c.height);
        GuardedBytes frame = Frame(c.bytes, 1);
        Send(window_, dispdib::kFrame, frame);
        std::vector<uint8_t> expected(kScreenWidth * kScreenHeight, 0);
        int32_t rows = c.height < 0 ? -c.height : c.height;
        int32_t left = (int32_t(kScreenWidth) - c.width) / 2, top = (int32_t(kScreenHeight) - rows) / 2;
        for (int32_t row = 0; row < c.rowsCopied; ++row) {
            int32_t y = top + (c.height > 0 ? rows - 1 - row : row);
            for (int32_t x = 0; x < c.width; ++x)
                if (y >= 0 && y < int32_t(kScreenHeight) && left + x >= 0 && left + x < int32_t(kScreenWidth))
                    expected[y * kScreenWidth + left + x] = frame.data()[row * c.width + x];
        }
        EXPECT_EQ(Screen(), expected) << c.what;
    }
}

// Headers the library cannot take leave the last good one in force.
TEST_F(DispDibLibrary, OddHeadersAreRefused) {
    struct Case {
        const char* what;
        int32_t width, height;
        size_t size;
        uint16_t bits;
    } cases[] = {
        {"shorter than a header", 320, 200, dispdib::kHeaderBytes - 1, 8},
        {"no bytes", 320, 200, 0, 8},
        {"zero width", 0, 200, dispdib::kHeaderBytes, 8},
        {"negative width", -320, 200, dispdib::kHeaderBytes, 8},
        {"zero height", 320, 0, dispdib::kHeaderBytes, 8},
        {"far too wide", 1 << 30, 1, dispdib::kHeaderBytes, 8},
        {"far too tall", 1, -(1 << 30), dispdib::kHeaderBytes, 8},
        {"four bits per pixel", 320, 200, dispdib::kHeaderBytes, 4},
    };
    for (const Case& c : cases) {
        OpenDirect(16, -2);
        GuardedBytes odd = Header(c.width, c.height, c.size, c.bits);
        Send(window_, dispdib::kOpen320x200, odd);
        Send(window_, dispdib::kPalette320x200, odd);
        GuardedBytes frame = Frame(32, 1);
        Send(window_, dispdib::kFrame, frame);
        std::vector<uint8_t> expected(kScreenWidth * kScreenHeight, 0);
        for (uint32_t row = 0; row < 2; ++row)
            std::memcpy(&expected[(99 + row) * kScreenWidth + 152], frame.data() + row * 16, 16);
        EXPECT_EQ(Screen(), expected) << c.what;
    }
}

// Palettes of any length are read no further than they go.
TEST_F(DispDibLibrary, PalettesOfAnyLength) {
    OpenDirect(16, 1);
    for (size_t size : {size_t(dispdib::kHeaderBytes), size_t(dispdib::kHeaderBytes + 3),
                        size_t(dispdib::kHeaderBytes + 5), size_t(dispdib::kHeaderAndColors),
                        size_t(dispdib::kHeaderAndColors + 7)}) {
        GuardedBytes palette = Header(16, 1, size);
        EXPECT_EQ(Send(window_, dispdib::kPalette320x200, palette), 1) << size << " bytes";
    }
}

// While another program has the screen, frames go nowhere; the mode comes
// back blank.
TEST_F(DispDibLibrary, InactiveScreenIsTheDesktops) {
    OpenDirect(16, 1);
    GuardedBytes frame = Frame(16, 1);
    Send(window_, dispdib::kFrame, frame);
    SendMessageA(window_, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(Screen(), std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0));
    Send(window_, dispdib::kFrame, frame);
    EXPECT_EQ(Screen(), std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0));
    DisplayMemory()[5] = 9;
    SendMessageA(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(Screen(), std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0));
}

// The player's side: buffers of the full-screen kinds on the GDI back-end.
class FullScreenBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UseDisplayDriver(&GdiDisplayDriver));
        ASSERT_TRUE(ActiveDisplay.device.fullScreenLibrary) << "no DISPDIB.DLL beside the test";
        WindowLook look = {0, 0, 320, 240, true, true, false, "FullScreenTest", nullptr};
        window_ = GdiDisplayDriver.MakeWindow(look);
        ASSERT_TRUE(window_);
    }
    void TearDown() override {
        if (buffer_) CloseGraphicsBuffer(buffer_);
        if (window_) GdiDisplayDriver.DestroyWindow(window_);
        WindowEvent event;
        while (GdiDisplayDriver.NextEvent(&event)) {
        }
    }
    void* window_ = nullptr;
    GraphicsBuffer* buffer_ = nullptr;
};

// Switching away from the direct kind and back restores exactly the 64000
// bytes that were on the screen, although the library blanks it both ways.
TEST_F(FullScreenBuffer, DirectKindSurvivesATaskSwitch) {
    if (!DisplayMemory()) GTEST_SKIP() << "the display memory could not be mapped here";
    buffer_ = OpenGraphicsBuffer(window_, kKindFullScreenDirect, 160, 120, 0, 0);
    ASSERT_TRUE(buffer_);
    ASSERT_EQ(buffer_->pixels, DisplayMemory());
    HWND fullScreen = static_cast<HWND>(buffer_->fullScreenWindow);
    ASSERT_TRUE(fullScreen);
    EXPECT_TRUE(IsIconic(static_cast<HWND>(window_)));
    std::vector<uint8_t> picture(kScreenWidth * kScreenHeight);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7 + i / 320);
    std::memcpy(buffer_->pixels, picture.data(), picture.size());

    SendMessageA(fullScreen, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(buffer_->fullScreenActive, 0u);
    EXPECT_EQ(std::vector<uint8_t>(buffer_->screenSave, buffer_->screenSave + picture.size()), picture);
    EXPECT_EQ(Screen(), std::vector<uint8_t>(picture.size(), 0));  // the desktop's meanwhile

    SendMessageA(fullScreen, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(buffer_->fullScreenActive, 1u);
    EXPECT_EQ(Screen(), picture);
}

// Restoring the minimized player window goes back to the full-screen one.
TEST_F(FullScreenBuffer, RestoreCommandKeepsThePlayerWindowMinimized) {
    buffer_ = OpenGraphicsBuffer(window_, kKindFullScreen240, 160, 120, 0, 0);
    ASSERT_TRUE(buffer_);
    EXPECT_EQ(buffer_->height, 204u);
    HWND player = static_cast<HWND>(window_);
    ASSERT_TRUE(IsIconic(player));
    SetFocus(player);
    EXPECT_EQ(SendMessageA(player, WM_SYSCOMMAND, SC_RESTORE, 0), 0);
    EXPECT_TRUE(IsIconic(player));
    EXPECT_EQ(GetFocus(), static_cast<HWND>(buffer_->fullScreenWindow));
}

}  // namespace
