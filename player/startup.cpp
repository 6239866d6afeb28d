#include "player/startup.h"

#include <cstring>

#include "display/display_driver.h"
#include "display/player_window.h"
#include "player/command_line.h"
#include "player/messages.h"
#include "player/play_loop.h"

const char kHandOffText[] = "QuorbPlay - V3.1r  Copyright (C) the QuorbPly project";

namespace {

// What the start-up learned about its caller, for the whole process.
struct StartUpState {
    void* ControllerWindow = nullptr;
};
StartUpState StartUpInfo;

constexpr uint32_t kTitleBufferSize = 32;
constexpr uint32_t kTitleLength = 30;
// The receiver reads the text's zero and the 15 bytes after it as well.
constexpr uint32_t kHandOffExtra = 16;

void AskController(void* controller) {
    const DisplayDriver* driver = CurrentDisplayDriver();
    char title[kTitleBufferSize] = {};
    driver->WindowText(controller, title, kTitleLength + 1);
    title[kTitleLength] = 0;
    if (std::strncmp(title, kControllerTitle, sizeof kControllerTitle - 1) != 0) return;
    if (driver->SendWindowMessage(controller, kIdentifyMessage, 0, 0) == kControllerTakesOver)
        StartUpInfo.ControllerWindow = nullptr;
    PlayerSettings.ShowInformation = 0;
}

}  // namespace

intptr_t SendCopyData(void* window, uintptr_t wParam, uint32_t code, uint32_t size, const void* data) {
    return CurrentDisplayDriver()->SendCopyData(window, wParam, code, size, data);
}

int StartUp(void* instance, void*, const char* commandLine, int) {
    const DisplayDriver* driver = CurrentDisplayDriver();
    if (driver->ShowMessageBox && !MessageBoxes.Sink) SetMessageSink(driver->ShowMessageBox);
    PlayerWindow.instance = instance;

    char commandText[kCommandTextSize];
    // A command line too long for its buffer is refused whole, never cut.
    if (!CopyBoundedText(commandText, sizeof commandText, commandLine ? commandLine : "")) {
        ShowUsage();
        return 0;
    }
    auto controller = uint32_t(TakeNumberSwitch(commandText, '#', 0));
    TakeFlagSwitch(commandText, '#');
    StartUpInfo.ControllerWindow = reinterpret_cast<void*>(uintptr_t(controller));
    if (StartUpInfo.ControllerWindow) AskController(StartUpInfo.ControllerWindow);
    MessageBoxes.ControllerWindow = StartUpInfo.ControllerWindow;
    PlayerWindow.parent = StartUpInfo.ControllerWindow;

    PumpMessages();
    PlayFiles(commandText);

    if (StartUpInfo.ControllerWindow && driver->IsWindow(StartUpInfo.ControllerWindow)) {
        // Built in the command text buffer: the 16 bytes sent past the text
        // stay inside it.
        static_assert(sizeof kHandOffText + kHandOffExtra - 1 <= kCommandTextSize, "hand-off text");
        std::memset(commandText, 0, sizeof commandText);
        std::memcpy(commandText, kHandOffText, sizeof kHandOffText);
        SendCopyData(StartUpInfo.ControllerWindow, 0, kHandOffCode,
                     uint32_t(std::strlen(commandText)) + kHandOffExtra, commandText);
    }
    return 0;
}

void ResetStartUp() { StartUpInfo = StartUpState{}; }
