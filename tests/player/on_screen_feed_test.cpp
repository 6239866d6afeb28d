// What the play loop tells the on-screen display: the file as it starts,
// the position of each frame, and a request to show it at the start, on
// pause, on a volume change and on `o`.
#include "display/key_codes.h"
#include "display/on_screen_display.h"
#include "play_fixture.h"
#include "player/playback_controls.h"

namespace {

class OnScreenFeedTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        ResetControls();
        OnScreen = OnScreenFacts{};
    }
    void TearDown() override {
        OnScreen = OnScreenFacts{};
        ResetControls();
        PlayTest::TearDown();
    }
};

TEST_F(OnScreenFeedTest, ShownAtTheStartOnPauseOnAVolumeChangeAndOnO) {
    AddVideo("clip.Qrb", 5);
    std::vector<uint32_t> requests;  // after the start, then after each key
    const uint32_t keys[] = {kKeySpace, '9', 'o', kKeyEscape};
    // A typed key is taken at the pump after it was typed: each step waits
    // a few pumps.
    AtEveryPump([&, step = 0u, pumps = 0u]() mutable {
        if (Fake().decodes < 1 || ++pumps % 4 != 0) return false;
        requests.push_back(OnScreen.showRequests);
        if (step == 4) return true;
        HeadlessTypeCharacter(keys[step++]);
        return false;
    });
    Play("clip /L");
    ASSERT_GE(requests.size(), 4u);
#ifdef _WIN32
    const uint32_t volumeShows = 0;  // the Windows player has no volume keys
#else
    const uint32_t volumeShows = 1;
#endif
    EXPECT_EQ(requests[0], 1u) << "not shown as the file starts";
    EXPECT_EQ(requests[1], 2u) << "not shown on pause";
    EXPECT_EQ(requests[2], 2u + volumeShows) << "not shown on a volume change";
    EXPECT_EQ(requests[3], 3u + volumeShows) << "not shown on o";
    EXPECT_EQ(OnScreen.fileName, "clip.Qrb");
    EXPECT_EQ(OnScreen.volumePercent, volumeShows ? 90 : 100);
    EXPECT_TRUE(OnScreen.paused);
}

}  // namespace
