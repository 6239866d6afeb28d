/*
 * Joins up to three texts into one message of fixed size and hands it to the current sink with a
 * caption and an owner window. MessageBoxes holds the defaults, which are read afresh for each
 * message, so a change applies from the next one.
 */
#include "player/messages.h"

#include <cstdio>
#include <cstring>

#include "display/player_window.h"

MessageBoxState MessageBoxes;

namespace {

// Without a window system the box becomes two lines on standard error.
void StandardErrorSink(void*, const char* caption, const char* message, bool error) {
    std::fprintf(stderr, "%s%s\n", error ? "[error] " : "", caption);
    // Message text may use \r\n line ends; dropping the \r leaves plain ones for the terminal.
    for (const char* p = message; *p; ++p)
        if (*p != '\r') std::fputc(*p, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Appends as much of text as still fits, keeping room for the final zero.
char* AppendCut(char* end, char* limit, const char* text) {
    if (!text) return end;
    while (*text && end < limit) *end++ = *text++;
    return end;
}

}  // namespace

void SetMessageSink(MessageSink sink) { MessageBoxes.Sink = sink; }

void JoinMessageText(char* out, const char* text1, const char* text2, const char* text3) {
    // The last byte is set aside for the zero, so at most 2047 characters are copied and the final
    // write stays inside the block.
    char* limit = out + kMessageTextSize - 1;
    if (text1 && text1[0] == ' ') ++text1;
    char* end = AppendCut(out, limit, text1);
    end = AppendCut(end, limit, text2);
    end = AppendCut(end, limit, text3);
    *end = 0;
}

void ShowMessage(const char* caption, const char* text1, const char* text2, const char* text3,
                 bool error) {
    // The block lives on the stack, so a sink that needs the text after it returns must copy it.
    char message[kMessageTextSize];
    JoinMessageText(message, text1, text2, text3);
    if (!caption) caption = MessageBoxes.DefaultCaption ? MessageBoxes.DefaultCaption : "";
    void* owner = PlayerWindow.window ? PlayerWindow.window : MessageBoxes.ControllerWindow;
    MessageSink sink = MessageBoxes.Sink ? MessageBoxes.Sink : StandardErrorSink;
    sink(owner, caption, message, error);
}
