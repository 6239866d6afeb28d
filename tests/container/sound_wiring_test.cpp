// The container's calls into the sound tracks: opened by the open (which
// puts the decoder's sound service into the blit library and the colour
// remapping), restarted by a rewind, closed by the close. Played on the virtual wave device.
#include "container/test_support.h"
#include "decode/sound_service.h"
#include "quorb/quorbblit.h"
#include "sound/sound_track.h"
#include "sound/track_setup.h"
#include "devices/virtual_wave_device.h"
#include "sound/wave_device.h"

namespace {

int foreignServiceCalls = 0;
void ForeignService() { ++foreignServiceCalls; }

using namespace testfile;
using testsupport::ContainerTest;

TEST_F(ContainerTest, TracksOpenRewindAndClose) {
    ASSERT_TRUE(SelectWaveDevice("virtual"));
    QuorbFile file;
    file.AudioRate[2] = QUORB_RATE_PRESENT | 11025;
    file.AudioSize[2] = 736;
    for (uint32_t i = 0; i < 30; ++i) {
        Frame frame{0x08, AudioChunk(Pattern(736, static_cast<uint8_t>(i)))};
        Bytes video = Pattern(900, static_cast<uint8_t>(i));
        frame.Record.insert(frame.Record.end(), video.begin(), video.end());
        file.Frames.push_back(frame);
    }
    int32_t openBefore = OpenTrackCount;
    QuorbBlitSetSoundService(ForeignService);
    SetDecoderSoundService(ForeignService);
    Quorb* handle = QuorbOpen(Write(file).c_str(), (1u << 15) | (1u << 16), 8192);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_TRACK_MASK, 1u << 15) << "track 3 is absent";
    EXPECT_EQ(handle->MasterTrack, 2);
    ASSERT_NE(handle->Tracks[2], nullptr);
    EXPECT_EQ(OpenTrackCount, openBefore + 1);
    EXPECT_EQ(handle->AudioChunk[2], handle->Record);

    // The open put the decoder's own sound service into the blit library.
    BlitContext* smoothing = QuorbBlitOpen(BlitFlagSmooth);
    ASSERT_NE(smoothing, nullptr);
    QuorbBlitSetPalette(smoothing, handle->Palette, 0);
    QuorbBlitClose(smoothing);
    // And into the decoder's colour remapping.
    QuorbRemapColors(handle, nullptr, 0, 0);
    EXPECT_EQ(foreignServiceCalls, 0);

    handle->Tracks[2]->WrittenTotal = 5000;  // as if sound had been fed
    handle->FrameNumber = 0;
    SeekFrame(handle);
    EXPECT_EQ(handle->Tracks[2]->WrittenTotal, 0u) << "a rewind restarts the sound";

    QuorbClose(handle);
    EXPECT_EQ(OpenTrackCount, openBefore);
    ClearVirtualWaveHistory();
}

}  // namespace
