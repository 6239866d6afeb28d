// The module's interface to the page's script: plain C functions over
// numbers and pointers into the module's memory.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/web/memory_files.h"
#include "web/module/page_dumps.h"
#include "web/module/page_player.h"

namespace {

// The last dump's bytes and the last message of any call.
std::vector<uint8_t> dumpBytes;
// Replaced or cleared by later calls, so the script has to read the text before making another
// call that sets it.
std::string message;

// Borrowed, never owned: it points into dumpBytes or the player's picture and is good only until
// that buffer changes.
const uint8_t* outputData = nullptr;
uint32_t outputSize = 0, outputWidth = 0, outputHeight = 0;

void Output(const uint8_t* data, size_t size, uint32_t width, uint32_t height) {
    outputData = data;
    outputSize = uint32_t(size);
    outputWidth = width;
    outputHeight = height;
}

void OutputPicture(const RgbaPicture& picture) {
    Output(picture.bytes.data(), picture.bytes.size(), picture.width, picture.height);
}

}  // namespace

extern "C" {

// data comes from malloc; the file layer owns it from now on.
EMSCRIPTEN_KEEPALIVE void quorb_page_add_file(const char* name, uint8_t* data, uint32_t size) {
    AddMemoryFile(name, data, size);
}

EMSCRIPTEN_KEEPALIVE void quorb_page_remove_file(const char* name) { RemoveMemoryFile(name); }

// Message and picture are published on failure too, so the script can fetch the reason right after
// a 0.
EMSCRIPTEN_KEEPALIVE int quorb_page_open(const char* name) {
    bool ok = PlayerOpen(name);
    message = PlayerMessage();
    OutputPicture(PlayerPicture());
    return ok;
}

// Leaves the message and the output variables untouched; the player keeps its picture, so the last
// one can still be read.
EMSCRIPTEN_KEEPALIVE void quorb_page_close() { PlayerClose(); }

// Publishes the picture even when nothing was decoded; the returned bits tell whether it is new.
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_tick() {
    uint32_t result = PlayerTick();
    message = PlayerMessage();
    OutputPicture(PlayerPicture());
    return result;
}

// A number outside PageAction falls through to PlayerAct's default case and returns 0.
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_act(int32_t action) {
    uint32_t result = PlayerAct(PageAction(action));
    message = PlayerMessage();
    OutputPicture(PlayerPicture());
    return result;
}

EMSCRIPTEN_KEEPALIVE int quorb_page_paused() { return PlayerPaused(); }
// After a close this still gives the last frame shown, while the frame count drops to 0.
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_frame() { return PlayerFrame(); }
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_frames() { return PlayerFrames(); }
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_volume() { return PlayerVolume(); }

EMSCRIPTEN_KEEPALIVE int quorb_page_show(uint32_t frame) {
    bool ok = PlayerShow(frame);
    message = PlayerMessage();
    OutputPicture(PlayerPicture());
    return ok;
}

// Shares the output variables with the player: the next tick, act, show or open points them back
// at the picture, so the WAV has to be copied out first. Clearing dumpBytes makes a failed dump
// report size 0 rather than the previous track, and width and height are 0 because there is no
// picture.
EMSCRIPTEN_KEEPALIVE int quorb_page_dump_track(const char* name, int32_t track) {
    message.clear();
    dumpBytes.clear();
    bool ok = DumpTrack(name, track, &dumpBytes, &message);
    Output(dumpBytes.data(), dumpBytes.size(), 0, 0);
    return ok;
}

// Nanoseconds per pixel over the whole file; negative when it cannot be decoded.
EMSCRIPTEN_KEEPALIVE double quorb_page_time_decoding(const char* name) {
    // Clears the message so that an earlier call's text is not taken for this one's; the output
    // variables stay as they are.
    message.clear();
    double result = -1;
    if (!TimeDecoding(name, &result, &message)) return -1;
    return result;
}

EMSCRIPTEN_KEEPALIVE const char* quorb_page_message() { return message.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* quorb_page_output() { return outputData; }
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_output_size() { return outputSize; }
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_output_width() { return outputWidth; }
EMSCRIPTEN_KEEPALIVE uint32_t quorb_page_output_height() { return outputHeight; }

}  // extern "C"
