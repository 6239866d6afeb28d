/*
 * Picks a display back-end and keeps its state in ActiveDisplay, through which the display code
 * makes its calls. StartDriver copies the chosen table into ActiveDisplay.calls, fills a set of
 * empty slots with simple fallbacks and points driver at that copy, so those slots can be called
 * without a null check. CurrentDisplayDriver makes the choice lazily on first use, while
 * UseDisplayDriver stops the running back-end and forces another.
 */
#include <cstdlib>
#include <cstring>

#include "display/display_driver.h"
#include "display/headless/headless_display.h"
#include "display/static_colors.h"
#include "platform/platform.h"
#ifdef QUORB_HAVE_SDL_DISPLAY
#include "display/sdl/sdl_display.h"
#endif
#ifdef _WIN32
#include "display/win32/gdi_display.h"
#endif

DisplayState ActiveDisplay;

namespace {

// In order of preference; the headless back-end runs everywhere and so
// comes last.
const DisplayDriver* const kDrivers[] = {
#ifdef _WIN32
    &GdiDisplayDriver,
#endif
#ifdef QUORB_HAVE_SDL_DISPLAY
    &SdlDisplayDriver,
#endif
    &HeadlessDisplayDriver};

void Nothing() {}
void NothingFor(void*) {}
void NothingForBuffer(GraphicsBuffer*) {}
void NoTitle(void*, const char*) {}
uint8_t* NoDisplayMemory() { return nullptr; }
int32_t OnlyTheUsersMode(int32_t mode) { return mode == 0 ? 1 : 0; }
bool NoWindow(void*) { return false; }
void NoText(void*, char* text, uint32_t capacity) {
    if (capacity) text[0] = 0;
}
intptr_t NoAnswer(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
intptr_t NoCopyAnswer(void*, uintptr_t, uint32_t, uint32_t, const void*) { return 0; }

// Ignores the time asked for and idles once through the active table, so a caller may get control
// back early.
void IdleInsteadOfWaiting(uint32_t) { ActiveDisplay.calls.IdleBriefly(); }

// Slot is deduced from both arguments, so a fallback whose signature differs from the slot's does
// not compile.
template <typename Slot>
void Default(Slot& slot, Slot fallback) {
    if (!slot) slot = fallback;
}

// FlushSystemPalette gets no fallback and is tested before its call. OpenSurface, CloseSurface and
// CreatePalette get none either but are called untested, so a back-end has to supply them.
void FillDefaults(DisplayDriver* calls) {
    Default(calls->Stop, Nothing);
    Default(calls->ShowWindow, NothingFor);
    Default(calls->SetWindowTitle, NoTitle);
    Default(calls->IdleBriefly, YieldBriefly);
    Default(calls->DisplayMemory, NoDisplayMemory);
    Default(calls->PresentFullScreen, NothingForBuffer);
    Default(calls->DeletePalette, NothingFor);
    Default(calls->SendPaletteToFullScreen, NothingForBuffer);
    Default(calls->ReadSystemPalette, StandardStaticColors);
    Default(calls->SetResolution, OnlyTheUsersMode);
    Default(calls->IsWindow, NoWindow);
    Default(calls->WindowText, NoText);
    Default(calls->SendWindowMessage, NoAnswer);
    Default(calls->SendCopyData, NoCopyAnswer);
    Default(calls->SetWindowBuffer, NothingForBuffer);
    Default(calls->WaitForInput, IdleInsteadOfWaiting);
}

// The device goes into a local first, so a back-end that fails to start leaves ActiveDisplay as it
// was.
bool StartDriver(const DisplayDriver* driver) {
    DisplayDevice device;
    if (!driver->Start(&device)) return false;
    ActiveDisplay = DisplayState{};
    ActiveDisplay.calls = *driver;
    FillDefaults(&ActiveDisplay.calls);
    ActiveDisplay.driver = &ActiveDisplay.calls;
    ActiveDisplay.device = device;
    return true;
}

}  // namespace

// Returns the back-end's own table, whose empty slots are still null. Names must match exactly,
// including case.
const DisplayDriver* FindDisplayDriver(const char* name) {
    for (const DisplayDriver* driver : kDrivers)
        if (std::strcmp(driver->name, name) == 0) return driver;
    return nullptr;
}

// After a null driver or a failed start no back-end is active, and the next CurrentDisplayDriver
// call chooses afresh.
bool UseDisplayDriver(const DisplayDriver* driver) {
    if (ActiveDisplay.driver) ActiveDisplay.driver->Stop();
    ActiveDisplay = DisplayState{};
    return driver && StartDriver(driver);
}

const DisplayDriver* CurrentDisplayDriver() {
    if (ActiveDisplay.driver) return ActiveDisplay.driver;
    const char* wanted = std::getenv("QUORB_DISPLAY");
    if (wanted && *wanted) {
        const DisplayDriver* driver = FindDisplayDriver(wanted);
        if (driver && StartDriver(driver)) return ActiveDisplay.driver;
        // An unknown or unusable name falls back to the usual choice.
    }
    for (const DisplayDriver* driver : kDrivers)
        if (StartDriver(driver)) return ActiveDisplay.driver;
    return nullptr;  // not reached: the headless back-end always starts
}
