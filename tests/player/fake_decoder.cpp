/*
 * Stands in for the real decoder so that the play loop can be tested without video files.
 * UseFakeDecoder points PlayerDecoder at the functions here, which share the one state behind
 * Fake(): the videos a test has scripted, the open handles and the call log. Open looks a name up
 * among the videos, and calls on an open file find their handle again by the address of its
 * record. A test calls UseFakeDecoder first, because it empties the state, then adds videos,
 * plays, and reads the log back through FakeCalls.
 */
#include "fake_decoder.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

// Compares addresses without reading through the pointer, so a null or already closed handle gives
// null instead of a bad read.
FakeHandle* Find(Quorb* handle) {
    for (auto& h : Fake().open)
        if (&h->record == handle) return h.get();
    return nullptr;
}

void Log(const std::string& entry) { Fake().log.push_back(entry); }

// Runs at opening and after each Advance, so the wait is armed afresh for the new frame.
// NewPalette is set for frame 0 alone, which includes frame 0 of a later pass.
void StartFrame(FakeHandle* h, const FakeVideo& video) {
    h->waitLeft = video.waitPolls;
    h->record.NewPalette = h->record.FrameNumber == 0;
}

Quorb* Open(const void* source, uint32_t flags, uint32_t) {
    std::string name;
    if (flags & QUORB_OPEN_FILE_HANDLE) {
        auto file = reinterpret_cast<FileHandle>(source);
        Fake().lastProgramFile = file;
        // The program file is known by its current offset: positioned at 95232, it is looked up as
        // ":95232".
        name = ":" + std::to_string(FileSeek(file, 0, SeekFrom::Current));
    } else {
        name = static_cast<const char*>(source);
    }
    Fake().openFlags = flags;
    Log("open " + name);
    auto it = Fake().videos.find(name);
    if (it == Fake().videos.end()) return nullptr;
    auto h = std::make_unique<FakeHandle>();
    h->name = name;
    h->record.Width = it->second.width;
    h->record.Height = it->second.height;
    h->record.Frames = it->second.frames;
    h->record.PeakRate = 1234;
    h->record.PeakFrame = 2;
    StartFrame(h.get(), it->second);
    // Taken before the move empties h. The FakeHandle itself stays put on the heap, so the pointer
    // holds until Close, even when the vector grows.
    Quorb* record = &h->record;
    Fake().open.push_back(std::move(h));
    return record;
}

void Close(Quorb* handle) {
    FakeHandle* h = Find(handle);
    if (!h) return;
    Log("close " + h->name);
    auto& open = Fake().open;
    open.erase(std::remove_if(open.begin(), open.end(), [&](auto& p) { return p.get() == h; }), open.end());
}

void SetReadSpeed(uint32_t) {}
void SetFrameRate(int32_t) {}

void SetDestination(Quorb* handle, int32_t, int32_t, int32_t, int32_t, void*, uint32_t) {
    if (FakeHandle* h = Find(handle)) Log("destination " + h->name);
}

uint8_t DecodeFrame(Quorb* handle) {
    FakeHandle* h = Find(handle);
    if (!h) return 0;
    ++h->decodes;
    ++Fake().decodes;
    h->rectPending = true;
    Log("decode " + h->name + " " + std::to_string(h->record.FrameNumber));
    return 0;
}

void Advance(Quorb* handle) {
    FakeHandle* h = Find(handle);
    if (!h) return;
    Quorb& q = h->record;
    // Three frames count 0, 1, 2, 0. With readError they go on to 3, 4 and so on.
    if (++q.FrameNumber >= q.Frames && !Fake().videos[h->name].readError) q.FrameNumber = 0;
    StartFrame(h, Fake().videos[h->name]);
}

int32_t MustWait(Quorb* handle) {
    FakeHandle* h = Find(handle);
    // With waitPolls 2 the answers are 1, 1, then 0 until Advance arms the wait again.
    if (!h || h->waitLeft == 0) return 0;
    --h->waitLeft;
    return 1;
}

int32_t SoundOn(Quorb* handle, int32_t on) {
    Log("sound " + std::to_string(on));
    return Fake().soundOnResult;
}

void GetSummary(Quorb* handle, QuorbSummary* summary) {
    FakeHandle* h = Find(handle);
    *summary = QuorbSummary{};
    if (!h) return;
    Log("summary " + h->name);
    summary->FramesDecoded = h->decodes;
    summary->TotalTime = 1000;
    summary->FrameTime = 6666;
}

void RemapColors(Quorb*, const void*, uint32_t count, uint32_t layout) {
    Log("remap " + std::to_string(count) + " " + std::to_string(layout));
}

int32_t NextChangedRect(Quorb* handle, uint32_t) {
    FakeHandle* h = Find(handle);
    // One decode gives one rectangle over the whole picture, then 0, so a caller that loops until
    // 0 stops.
    if (!h || !h->rectPending) return 0;
    h->rectPending = false;
    handle->ChangedX = 0;
    handle->ChangedY = 0;
    handle->ChangedWidth = int32_t(handle->Width);
    handle->ChangedHeight = int32_t(handle->Height);
    return 1;
}

void DirectSoundWindow(void*) { Log("direct sound window"); }

int32_t UseMMX(int32_t setting) {
    Log("mmx " + std::to_string(setting));
    return 0;
}

}  // namespace

FakeDecoderState& Fake() {
    static FakeDecoderState state;
    return state;
}

void UseFakeDecoder() {
    Fake().videos.clear();
    Fake().log.clear();
    Fake().open.clear();
    Fake().decodes = 0;
    Fake().soundOnResult = 1;
    Fake().lastProgramFile = kInvalidFile;
    PlayerDecoder = DecoderCalls{Open,       Close,   SetReadSpeed, SetFrameRate, SetDestination,
                                 DecodeFrame, Advance, MustWait,     SoundOn,      GetSummary,
                                 RemapColors, NextChangedRect, DirectSoundWindow, UseMMX,
                                 // no playback controls
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

std::vector<std::string> FakeCalls(const std::string& prefix) {
    std::vector<std::string> calls;
    for (const std::string& entry : Fake().log)
        if (entry.compare(0, prefix.size(), prefix) == 0) calls.push_back(entry);
    return calls;
}
