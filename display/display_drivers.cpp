#include <cstdlib>
#include <cstring>

#include "display/display_driver.h"
#include "display/headless/headless_display.h"
#ifdef QUORB_HAVE_SDL_DISPLAY
#include "display/sdl/sdl_display.h"
#endif
#ifdef _WIN32
#include "display/win32/gdi_display.h"
#endif

DisplayState Display;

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

bool StartDriver(const DisplayDriver* driver) {
    DisplayDevice device;
    if (!driver->Start(&device)) return false;
    Display = DisplayState{};
    Display.driver = driver;
    Display.device = device;
    return true;
}

}  // namespace

const DisplayDriver* FindDisplayDriver(const char* name) {
    for (const DisplayDriver* driver : kDrivers)
        if (std::strcmp(driver->name, name) == 0) return driver;
    return nullptr;
}

bool UseDisplayDriver(const DisplayDriver* driver) {
    if (Display.driver) Display.driver->Stop();
    Display = DisplayState{};
    return driver && StartDriver(driver);
}

const DisplayDriver* CurrentDisplayDriver() {
    if (Display.driver) return Display.driver;
    const char* wanted = std::getenv("QUORB_DISPLAY");
    if (wanted && *wanted) {
        const DisplayDriver* driver = FindDisplayDriver(wanted);
        if (driver && StartDriver(driver)) return driver;
        // An unknown or unusable name falls back to the usual choice.
    }
    for (const DisplayDriver* driver : kDrivers)
        if (StartDriver(driver)) return driver;
    return nullptr;  // not reached: the headless back-end always starts
}
