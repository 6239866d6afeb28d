/*
 * Runs the sound tests on a clock they control and a virtual device whose history they can
 * inspect, and builds the handles and ring contents they work with. SetUp installs clock and
 * device before a test opens tracks; TearDown undoes the debug, clock and device behaviour
 * settings, then expects the global count of open tracks to be zero, so a MakeHandle needs its
 * FreeHandle. In between, tests put bytes straight into a ring and let the installed driver take
 * them out.
 */
#include "sound_test_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "container/container.h"
#include "platform/platform.h"
#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "sound/wave_device.h"

uint32_t TestClock::Now = 0;

namespace {
uint32_t ReadsSinceMove = 0;  // reads of the clock since it last moved
}  // namespace

uint32_t TestClock::Read() {
    // After Set(100000), reads 1 to 63 return 100000 and the 64th returns 100001. Without this, a
    // loop waiting for a timeout would spin forever on a clock that stands still.
    if (++ReadsSinceMove >= kReadsPerIdleMillisecond) {
        ReadsSinceMove = 0;
        Now++;
    }
    return Now;
}

void TestClock::Set(uint32_t now) {
    Now = now;
    ReadsSinceMove = 0;
}

void TestClock::Advance(uint32_t milliseconds) { Set(Now + milliseconds); }

namespace {
uint32_t savedDebugLevel = 0;
void CatchDebugLine(const char* text) { SoundTest::DebugLines().emplace_back(text); }
}  // namespace

std::vector<std::string>& SoundTest::DebugLines() {
    static std::vector<std::string> lines;
    return lines;
}

void SoundTest::SetUp() {
    TestClock::Set(100000);
    SetClockSource(TestClock::Read);
    ASSERT_TRUE(SelectWaveDevice("virtual"));
    SetVirtualWaveBehaviour({});
    ClearVirtualWaveHistory();
    DebugLines().clear();
    savedDebugLevel = DebugLevel;
}

void SoundTest::TearDown() {
    DebugLevel = savedDebugLevel;
    SetDebugSink(nullptr);
    SetVirtualWaveBehaviour({});
    ClearVirtualWaveHistory();
    SetClockSource(nullptr);
    EXPECT_EQ(OpenTrackCount, 0) << "a test left sound tracks open";
}

void SoundTest::CaptureDebugLines() {
    DebugLevel = 0x1001;
    SetDebugSink(CatchDebugLine);
}

Quorb* MakeHandle(uint32_t frameTime, std::initializer_list<TrackRequest> tracks,
                  uint32_t openFlags) {
    auto* handle = new Quorb{};
    handle->Magic = QUORB_MAGIC;
    handle->FrameTime = frameTime;
    handle->MasterTrack = -1;
    handle->NextDue = 0xFFFFFFFFu;
    handle->PaletteFrame = -1;
    handle->File = QUORB_INVALID_FILE;
    handle->MemoryInUse = sizeof(Quorb);
    handle->MemoryPeak = sizeof(Quorb);
    // Track bits in openFlags are dropped: the request goes to OpenSoundTracks separately, so a
    // track that fails to open leaves no bit behind.
    handle->OpenFlags = openFlags & ~QUORB_OPEN_TRACK_MASK;
    uint32_t requests = 0;
    for (const TrackRequest& request : tracks) {
        handle->AudioRate[request.Index] = request.RateWord;
        handle->AudioSize[request.Index] = request.AudioSize;
        requests |= 1u << (QUORB_OPEN_TRACK_SHIFT + request.Index);
    }
    OpenSoundTracks(handle, requests);
    return handle;
}

void FreeHandle(Quorb* handle) {
    CloseSoundTracks(handle);
    delete handle;
}

void UseFrame(Quorb* handle, PcmFrame& frame) {
    // The handle only borrows these pointers, so frame must outlive their use and its chunks must
    // not be resized meanwhile.
    for (int index = 0; index < QUORB_TRACKS; ++index)
        handle->AudioChunk[index] = frame.Chunks[index].empty() ? nullptr : frame.Chunks[index].data();
}

std::vector<uint8_t> Pattern(uint32_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

std::vector<uint8_t> PcmChunk(const std::vector<uint8_t>& pcm) {
    // The length counts its own four bytes and is stored low byte first: 8192 bytes of sound give
    // 8196, written as 04 20 00 00.
    uint32_t length = static_cast<uint32_t>(pcm.size()) + 4;
    std::vector<uint8_t> chunk(length);
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<uint8_t>(length >> (8 * i));
    std::copy(pcm.begin(), pcm.end(), chunk.begin() + 4);
    return chunk;
}

SoundTrack* Track(Quorb* handle, int index) { return handle->Tracks[index]; }

void PutInRing(SoundTrack* track, const std::vector<uint8_t>& bytes) {
    // Nothing here checks for room, so the caller must keep bytes within the free part of the
    // ring.
    for (uint8_t byte : bytes) {
        *track->WritePtr++ = byte;
        if (track->WritePtr == track->BufferEnd) track->WritePtr = track->BufferStart;
    }
    AddBuffered(track, static_cast<uint32_t>(bytes.size()));
}

std::vector<uint8_t> Tone(uint32_t bytes, uint32_t& phase) {
    std::vector<uint8_t> pcm(bytes);
    // phase counts stereo sample pairs and carries over between calls, so consecutive pieces join
    // without a jump; 1470 bytes move it on by 735.
    for (uint32_t i = 0; i + 1 < bytes; i += 2, ++phase) {
        double value = std::sin(2 * 3.14159265358979 * 440 * phase / 11025.0);
        pcm[i] = pcm[i + 1] = static_cast<uint8_t>(128 + 100 * value);
    }
    return pcm;
}

void PlayTwoSecondsOfTone(SoundTrack* track, uint32_t* written) {
    uint32_t phase = 0;
    PutInRing(track, Tone(23520, phase));
    *written = 23520;
    uint32_t maximum = 0;
    const uint32_t start = ClockMilliseconds();
    while (ClockMilliseconds() - start < 30000) {
        uint32_t position = InstalledSoundDriver.Position(track);
        ASSERT_GE(position, maximum) << "the position went back";
        maximum = position;
        // Keeps the lead at 23520 bytes: once position passes 1470, a written total of 24990 is
        // topped up again. Fourteen shares of 1470 bring the total to 44100.
        if (*written < 44100 && position + 23520 > *written) {
            PutInRing(track, Tone(1470, phase));
            *written += 1470;
        }
        if (*written >= 44100 && position >= *written) break;
        YieldBriefly();
    }
}
