// The browser's WebAudio as a wave output device: every block becomes an
// audio buffer scheduled right after the one before on the page's one
// AudioContext. A block counts as done once the context's clock is within
// kTakenLead of its start, as SDL's device counts a block once SDL has taken
// it: the next one is then scheduled a whole block ahead, so playing never
// gaps while the page is serviced at least once a block. While the context
// is not running (browsers start sound only after a click or a key), blocks
// are done at once and dropped, as on a device that plays into nothing.
#include <emscripten.h>

#include <deque>

#include "web/audio/web_audio_device.h"

#include "sound/clocked_wave.h"

// The system's code for a format a device cannot play (WAVERR_BADFORMAT).
constexpr uint32_t kWebErrorBadFormat = 32;

// The page's script owns the AudioContext (Module.audioContext), as only a
// user's gesture may start it.
EM_JS(int, QuorbAudioOpen, (int rate, int channels, int bits), {
    var context = Module.audioContext;
    if (!context) return 0;
    var devices = Module.audioDevices || (Module.audioDevices = {next : 1});
    var gain = context.createGain();
    gain.connect(context.destination);
    var id = devices.next++;
    devices[id] = {gain : gain, rate : rate, channels : channels, bits : bits, end : 0, sources : []};
    return id;
});

// Returns the context time the block starts at; -1 when the context is not
// running and the block was dropped.
EM_JS(double, QuorbAudioWrite, (int id, const uint8_t* data, int length), {
    var device = Module.audioDevices[id];
    var context = Module.audioContext;
    if (context.state != "running") return -1;
    var heap = Module.HEAPU8;
    var bytesPerSample = device.bits / 8;
    var frames = Math.floor(length / (bytesPerSample * device.channels));
    var start = Math.max(device.end, context.currentTime + 0.01);
    if (frames == 0) return start;
    var buffer = context.createBuffer(device.channels, frames, device.rate);
    for (var c = 0; c < device.channels; ++c) {
        var out = buffer.getChannelData(c);
        var at = data + c * bytesPerSample;
        var step = bytesPerSample * device.channels;
        if (device.bits == 8) {
            for (var i = 0; i < frames; ++i, at += step) out[i] = (heap[at] - 128) / 128;
        } else {
            for (var i = 0; i < frames; ++i, at += step)
                out[i] = ((heap[at] | (heap[at + 1] << 8)) << 16 >> 16) / 32768;
        }
    }
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(device.gain);
    source.start(start);
    device.end = start + frames / device.rate;
    device.sources = device.sources.filter(function(s) { return s.end > context.currentTime; });
    device.sources.push({node : source, end : device.end});
    return start;
});

EM_JS(double, QuorbAudioTime, (void), {
    return Module.audioContext ? Module.audioContext.currentTime : 0;
});

EM_JS(void, QuorbAudioReset, (int id), {
    var device = Module.audioDevices[id];
    device.sources.forEach(function(s) {
        try {
            s.node.stop();
        } catch (e) {
        }
    });
    device.sources = [];
    device.end = 0;
});

EM_JS(void, QuorbAudioClose, (int id), {
    Module.audioDevices[id].gain.disconnect();
    delete Module.audioDevices[id];
});

EM_JS(void, QuorbAudioVolume, (int id, double level), {
    Module.audioDevices[id].gain.gain.value = level;
});

namespace {

constexpr double kTakenLead = 0.02;  // seconds

struct QueuedBlock {
    WaveBlockHeader* Header;
    double Start;
};

struct WebAudioWave {
    WaveDevice Base;
    int Id;
    std::deque<QueuedBlock> Blocks;
};

WebAudioWave* AsWeb(WaveDevice* device) { return reinterpret_cast<WebAudioWave*>(device); }

bool FormatPlayable(const WaveFormat* f) {
    // WebAudio's buffers take rates from 3000 to 768000 samples a second.
    return f->FormatTag == 1 && (f->Channels == 1 || f->Channels == 2) &&
           (f->BitsPerSample == 8 || f->BitsPerSample == 16) && f->SamplesPerSecond >= 3000 &&
           f->SamplesPerSecond <= 192000 && f->BlockAlign == f->Channels * (f->BitsPerSample / 8);
}

uint32_t Open(WaveDevice** result, const WaveFormat* format, uintptr_t instance) {
    *result = nullptr;
    if (!FormatPlayable(format)) return kWebErrorBadFormat;
    int id = QuorbAudioOpen(int(format->SamplesPerSecond), format->Channels, format->BitsPerSample);
    // Without a context the page plays silently, timed by the clock.
    if (id == 0) return kNullWaveDevice.Open(result, format, instance);
    auto* device = new WebAudioWave{};
    device->Base.Ops = &kWebAudioWaveDevice;
    device->Id = id;
    *result = &device->Base;
    return 0;
}

void Update(WaveDevice* base) {
    WebAudioWave* device = AsWeb(base);
    if (device->Blocks.empty()) return;
    double now = QuorbAudioTime();
    while (!device->Blocks.empty() && device->Blocks.front().Start <= now + kTakenLead) {
        MarkWaveBlockDone(device->Blocks.front().Header);
        device->Blocks.pop_front();
    }
}

uint32_t Write(WaveDevice* base, WaveBlockHeader* header) {
    WebAudioWave* device = AsWeb(base);
    MarkWaveBlockQueued(header);
    if (header->Length == 0) {
        MarkWaveBlockDone(header);
        return 0;
    }
    double start = QuorbAudioWrite(device->Id, header->Data, int(header->Length));
    if (start < 0)
        MarkWaveBlockDone(header);
    else
        device->Blocks.push_back({header, start});
    return 0;
}

uint32_t Reset(WaveDevice* base) {
    WebAudioWave* device = AsWeb(base);
    QuorbAudioReset(device->Id);
    for (QueuedBlock& block : device->Blocks) MarkWaveBlockDone(block.Header);
    device->Blocks.clear();
    return 0;
}

uint32_t Close(WaveDevice* base) {
    WebAudioWave* device = AsWeb(base);
    Reset(base);
    QuorbAudioClose(device->Id);
    delete device;
    return 0;
}

// One gain for both channels: the louder side's level.
uint32_t SetVolume(WaveDevice* base, uint32_t volume) {
    uint32_t left = volume & 0xFFFF, right = volume >> 16;
    QuorbAudioVolume(AsWeb(base)->Id, double(left > right ? left : right) / 0xFFFF);
    return 0;
}

}  // namespace

const WaveDeviceOps kWebAudioWaveDevice = {
    .Name = "webaudio",
    .Open = Open,
    .Prepare = MarkWaveBlockPrepared,
    .Unprepare = MarkWaveBlockUnprepared,
    .Write = Write,
    .Reset = Reset,
    .Close = Close,
    .SetVolume = SetVolume,
    .Update = Update,
};
