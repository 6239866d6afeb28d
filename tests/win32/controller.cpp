// A controlling application for the /# hand-off test, run under Wine by
// controller_test.py. It knows nothing of the player but its messages.
//
//   controller REPORT TITLE ANSWER PLAYER [ARGUMENT...]
//
// Opens a top-level window titled TITLE that answers the identify message
// with ANSWER, starts PLAYER with "/#<window>" and the arguments, and pumps
// messages until the player ends. Writes to REPORT, one line each, as it
// happens:
//   identify WPARAM LPARAM                 the identify message arrived
//   window owned|child|top-level           the player's window was seen
//   copydata WPARAM CODE SIZE HEXBYTES     a WM_COPYDATA arrived
//   exit STATUS                            the player ended
// The player's output goes to this program's standard output. When this
// program's standard input closes before the player has ended, it ends the
// player (status 99), so that a test giving up leaves nothing behind.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT kIdentifyMessage = 10019;
constexpr char kPlayerTitle[] = "QuorbPlay";
// More than any hand-off holds; a longer one is reported by its size.
constexpr DWORD kMostBytesShown = 4096;
constexpr UINT_PTR kLookTimer = 1;

FILE* Report = nullptr;
LRESULT Answer = 0;
HWND Controller = nullptr;
DWORD PlayerId = 0;
bool WindowSeen = false;

void Line(const char* format, ...) {
    va_list list;
    va_start(list, format);
    std::vfprintf(Report, format, list);
    va_end(list);
    std::fputc('\n', Report);
    std::fflush(Report);  // the test waits for lines while this runs
}

bool IsPlayerWindow(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != PlayerId || !IsWindowVisible(window)) return false;
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    return std::strcmp(title, kPlayerTitle) == 0;
}

void NoteWindow(HWND window) {
    if (WindowSeen) return;
    WindowSeen = true;
    const char* relation = "top-level";
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)
        relation = GetParent(window) == Controller ? "child" : "child-of-other";
    else if (HWND owner = GetWindow(window, GW_OWNER))
        relation = owner == Controller ? "owned" : "owned-by-other";
    Line("window %s", relation);
}

BOOL CALLBACK LookAt(HWND window, LPARAM) {
    if (IsPlayerWindow(window)) NoteWindow(window);
    return !WindowSeen;
}

// The owner hears nothing when an owned window opens, so it looks.
void LookForPlayerWindow() {
    if (WindowSeen) return;
    EnumWindows(LookAt, 0);
    if (!WindowSeen) EnumChildWindows(Controller, LookAt, 0);
}

std::string Hex(const void* data, DWORD size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (DWORD i = 0; bytes && i < size && i < kMostBytesShown; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text.empty() ? "-" : text;
}

LRESULT CALLBACK ControllerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kIdentifyMessage:
        Line("identify %lu %ld", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        return Answer;
    case WM_COPYDATA: {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        Line("copydata %lu %lu %lu %s", static_cast<unsigned long>(wParam), static_cast<unsigned long>(copy->dwData),
             static_cast<unsigned long>(copy->cbData), Hex(copy->lpData, copy->cbData).c_str());
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kLookTimer) LookForPlayerWindow();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

DWORD WINAPI WatchInput(void* event) {
    char buffer[64];
    DWORD read = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

// One argument as the player's command line needs it: quoted when it holds
// a blank.
std::string Quoted(const char* argument) {
    if (!std::strpbrk(argument, " \t")) return argument;
    return std::string("\"") + argument + "\"";
}

HANDLE Inheritable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (!handle || handle == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: controller REPORT TITLE ANSWER PLAYER [ARGUMENT...]\n");
        return 2;
    }
    Report = std::fopen(argv[1], "w");
    if (!Report) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 2;
    }
    Answer = static_cast<LRESULT>(std::strtol(argv[3], nullptr, 10));

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ControllerProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "QuorbTestController";
    if (!RegisterClassA(&windowClass)) return 2;
    // Away from the screen's corner, where the player's window may open.
    Controller = CreateWindowExA(0, windowClass.lpszClassName, argv[2], WS_OVERLAPPEDWINDOW, 400, 300, 200, 120,
                                 nullptr, nullptr, instance, nullptr);
    if (!Controller) return 2;
    ShowWindow(Controller, SW_SHOWNOACTIVATE);
    UpdateWindow(Controller);

    // The player reads the window as a decimal number.
    std::string command = Quoted(argv[4]) + " /#" +
                          std::to_string(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Controller)));
    for (int i = 5; i < argc; ++i) command += " " + Quoted(argv[i]);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = Inheritable(STD_ERROR_HANDLE);
    PROCESS_INFORMATION player = {};
    std::string commandCopy = command;  // CreateProcess may write to it
    if (!CreateProcessA(nullptr, commandCopy.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &player)) {
        Line("start-failed %lu %s", static_cast<unsigned long>(GetLastError()), command.c_str());
        return 1;
    }
    CloseHandle(player.hThread);
    PlayerId = player.dwProcessId;
    SetTimer(Controller, kLookTimer, 20, nullptr);

    HANDLE inputClosed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, WatchInput, inputClosed, 0, nullptr));

    // Messages are handled until the player has ended: it sends the hand-off
    // and waits for the answer before it ends.
    HANDLE waits[2] = {player.hProcess, inputClosed};
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_OBJECT_0 + 1) {
            TerminateProcess(player.hProcess, 99);
            WaitForSingleObject(player.hProcess, INFINITE);
            break;
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(player.hProcess, &status);
    Line("exit %lu", static_cast<unsigned long>(status));
    CloseHandle(player.hProcess);
    DestroyWindow(Controller);
    std::fclose(Report);
    return 0;
}
