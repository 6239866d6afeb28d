// ShowMessage, the player's one message box. The box itself belongs to a
// window system, so the joined text goes to a replaceable sink: standard
// error by default, a real message box once a window back-end installs one,
// a recorder in tests.
#pragma once

#include <cstdint>

// The joined message is built in a block of this size; longer text is cut.
constexpr uint32_t kMessageTextSize = 2048;

// owner: the window the box belongs to (null for none). error: stop icon.
using MessageSink = void (*)(void* owner, const char* caption, const char* message, bool error);

// Everything the message box needs from the rest of the process, in one place.
struct MessageBoxState {
    const char* DefaultCaption = "QuorbPlay";
    void* ControllerWindow = nullptr;  // the controlling application's window
    MessageSink Sink = nullptr;        // null: the standard-error sink
};

extern MessageBoxState MessageBoxes;

// Null restores the standard-error sink.
void SetMessageSink(MessageSink sink);

// One box: text1 (a single leading space dropped), then text2 and text3; any
// may be null. A null caption takes MessageBoxes.DefaultCaption. The owner is
// the player window while it exists, else the controller window, else none.
void ShowMessage(const char* caption, const char* text1, const char* text2, const char* text3,
                 bool error);

// Joins the three texts as ShowMessage does into out (kMessageTextSize bytes).
void JoinMessageText(char* out, const char* text1, const char* text2, const char* text3);
