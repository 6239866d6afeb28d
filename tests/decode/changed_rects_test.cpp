/*
 * Checks how a decoded frame's change map becomes the rectangles a caller has to redraw. A map
 * byte stands for 16 blocks of 4 by 4 pixels, counted row by row: NextChangedStrip turns set bytes
 * into strips one block high, QuorbNextChangedRect joins strips into rectangles, moves them to the
 * destination's place and queues them on the handle, and MergeAdjacentRects joins queued
 * neighbours. RectFrame supplies the handle and the map, and a test has to fill the map before the
 * iteration starts. The last tests run the same calls on a fake clock to check the decode and
 * present periods.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "decode/changed_rects.h"
#include "platform/platform.h"
#include "rect_frame.h"

// Test-only comparisons of the library's records; they live beside the
// records so that lookup finds them.
inline bool operator==(const ChangedStrip& a, const ChangedStrip& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
// GoogleTest prints a value through its stream operator if there is one, so a failed comparison
// shows coordinates instead of raw bytes.
inline std::ostream& operator<<(std::ostream& out, const ChangedStrip& s) {
    return out << "(" << s.x << ", " << s.y << ", " << s.width << ", " << s.height << ")";
}
inline bool operator==(const QuorbRect& a, const QuorbRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Square brackets mark a record of four edges; the round ones above mark a position with a size.
inline std::ostream& operator<<(std::ostream& out, const QuorbRect& r) {
    return out << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "]";
}

namespace {

// A reported rectangle as position and size, the form in which the handle's Changed fields give
// it, unlike QuorbRect, which holds edges.
struct Rect {
    int32_t x, y, width, height;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

// Drains the strip iteration from where it stands. The limit of 1000 ends the loop even if the
// iteration never reports its end, so such a failure shows as a wrong list and not as a hang.
std::vector<ChangedStrip> AllStrips(DestinationDescriptor* d) {
    std::vector<ChangedStrip> strips;
    ChangedStrip strip;
    while (strips.size() < 1000 && NextChangedStrip(d, &strip)) strips.push_back(strip);
    return strips;
}

// Copies the Changed fields after each successful call, because the next call reuses them. It
// stops at 100 rectangles for the same reason as AllStrips.
std::vector<Rect> AllRects(Quorb* handle, uint32_t mode) {
    std::vector<Rect> rects;
    while (rects.size() < 100 && QuorbNextChangedRect(handle, mode))
        rects.push_back({handle->ChangedX, handle->ChangedY, handle->ChangedWidth, handle->ChangedHeight});
    return rects;
}

// ---- Strips of the change map ----

struct StripCase {
    const char* name;
    uint32_t width, height;
    // Indexes of the map bytes to set, not block numbers: byte 1 stands for blocks 16 to 31.
    std::vector<uint32_t> groups;
    std::vector<ChangedStrip> strips;
};

// GoogleTest finds this by argument type and prints the case name instead of the whole record.
void PrintTo(const StripCase& c, std::ostream* out) { *out << c.name; }

class StripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTest, StripsOfTheMap) {
    const StripCase& c = GetParam();
    RectFrame frame(c.width, c.height);
    // The whole capacity is cleared first, so the bytes named by the case are the only ones set.
    std::memset(frame.map(), 0, frame.mapCapacity());
    for (uint32_t g : c.groups) frame.map()[g] = 1;
    frame.ResetIteration();
    EXPECT_EQ(AllStrips(frame.destination()), c.strips);
    // Once done, the iteration stays done until the next decode.
    frame.map()[0] = 1;
    ChangedStrip strip;
    EXPECT_EQ(NextChangedStrip(frame.destination(), &strip), 0);
}

// Worked example: 320 pixels are 80 blocks, so a block row takes 5 bytes. Byte 76 starts at block
// 1216, which is row 15, column 16, hence x 64 and y 60. When the row is no multiple of 16 blocks,
// a byte spills over: 96 pixels are 24 blocks, so byte 1 covers the last 8 blocks of row 0 and the
// first 8 of row 1. With 20 pixels, 5 blocks a row, byte 1 starts at row 3, column 1, and its last
// two blocks fall below the sixth and last row.
const StripCase kStripCases[] = {
    {"NoChange", 320, 240, {}, {}},
    {"TwoBytesOneStrip", 320, 240, {76, 77}, {{64, 60, 128, 4}}},
    {"LastByte", 320, 240, {299}, {{256, 236, 64, 4}}},
    {"WholeRowsDoNotWrap", 320, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{0, 0, 320, 4}, {0, 4, 320, 4}}},
    {"ByteCrossesRowEnd", 96, 8, {1}, {{64, 0, 32, 4}, {0, 4, 32, 4}}},
    {"SpillJoinsNextByte", 96, 8, {1, 2}, {{64, 0, 32, 4}, {0, 4, 96, 4}}},
    // After a spill the byte right after counts as changed unless the
    // two next bytes are both clear.
    {"SpillLooksTwoBytesAhead", 96, 12, {1, 3}, {{64, 0, 32, 4}, {0, 4, 96, 4}, {0, 8, 64, 4}}},
    {"PartialRowWidth", 100, 8, {1}, {{64, 0, 36, 4}, {0, 4, 28, 4}}},
    {"NarrowRowSpill", 40, 8, {0}, {{0, 0, 40, 4}, {0, 4, 24, 4}}},
    {"ByteCoversSeveralRows", 20, 12, {0}, {{0, 0, 20, 4}, {0, 4, 20, 4}, {0, 8, 20, 4}}},
    {"SpillEndsOnRowEndGivesNoEmptyStrip", 32, 16, {0}, {{0, 0, 32, 4}, {0, 4, 32, 4}}},
    {"NarrowRowsSkipWholeRows", 20, 24, {1}, {{4, 12, 16, 4}, {0, 16, 20, 4}, {0, 20, 20, 4}}},
    // The decoder's block rows hold whole blocks only: 15 blocks (60
    // pixels) for a width of 62, so byte 0 reaches 4 pixels into row 1.
    {"WidthNotMultipleOf4Spills", 62, 8, {0}, {{0, 0, 60, 4}, {0, 4, 4, 4}}},
    {"WidthNotMultipleOf4FillsRow", 66, 8, {1}, {{0, 4, 64, 4}}},
    {"NarrowerThanABlock", 3, 8, {0}, {}},
    // Two block rows for 10 rows: byte 1 spills past the last one.
    {"HeightNotMultipleOf4", 60, 10, {1}, {{4, 4, 56, 4}}},
};

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Map, StripTest, ::testing::ValuesIn(kStripCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Strips, DamagedGeometryStaysInsideTheRecord) {
    // A frame whose block rows need more map bytes than the record has:
    // reading stops at the end of the record (ASan checks the bound).
    RectFrame frame(4096, 6);
    std::memset(frame.map(), 1, frame.mapCapacity());
    frame.ResetIteration();
    std::vector<ChangedStrip> strips = AllStrips(frame.destination());
    // An assertion that ends the test here, since the next check reads the first strip.
    ASSERT_FALSE(strips.empty());
    EXPECT_EQ(strips[0], (ChangedStrip{0, 0, 4096, 4}));
    for (const ChangedStrip& s : strips) {
        EXPECT_LE(s.x + s.width, 4096u);
        EXPECT_LT(s.y, 6u);
    }

    // With a width of 0 a row holds no whole block, so even a fully set map gives no strip.
    RectFrame empty(0, 8);
    std::memset(empty.map(), 1, empty.mapCapacity());
    empty.ResetIteration();
    EXPECT_TRUE(AllStrips(empty.destination()).empty());
}

// ---- Rectangles ----

TEST(ChangedRects, NothingChanged) {
    RectFrame frame(320, 240);
    frame.Decode({});
    EXPECT_EQ(QuorbNextChangedRect(frame.handle(), ChangedRectsCompact), 0);
    // The call that finds nothing more also returns the state to idle.
    EXPECT_EQ(frame.handle()->RectState, RectStateIdle);
    EXPECT_EQ(QuorbNextChangedRect(nullptr, ChangedRectsCompact), 0);
}

// A palette change has to reach the caller even when no pixel changed, so one rectangle of size
// zero is reported. Its position stays 0, 0: the destination offset of 4, 8 is not added to it.
TEST(ChangedRects, NewPaletteWithoutChangeGivesOneEmptyRect) {
    RectFrame frame(320, 240);
    frame.handle()->NewPalette = 1;
    frame.handle()->DestinationX = 4;
    frame.handle()->DestinationY = 8;
    frame.Decode({});
    EXPECT_EQ(AllRects(frame.handle(), ChangedRectsCompact), (std::vector<Rect>{{0, 0, 0, 0}}));
}

// The position, open flags and mode vary along with the map bytes; the expected rectangles are in
// destination coordinates.
struct RectCase {
    const char* name;
    uint32_t width, height;
    uint32_t mode;
    int32_t x, y;
    uint32_t openFlags;
    std::vector<uint32_t> groups;
    std::vector<Rect> rects;
};

void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

class RectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectTest, RectanglesOfTheFrame) {
    const RectCase& c = GetParam();
    RectFrame frame(c.width, c.height);
    frame.handle()->DestinationX = c.x;
    frame.handle()->DestinationY = c.y;
    frame.handle()->OpenFlags = c.openFlags;
    frame.Decode(c.groups);
    EXPECT_EQ(AllRects(frame.handle(), c.mode), c.rects);
    // Draining the rectangles has to leave the handle idle, ready for the next frame.
    EXPECT_EQ(frame.handle()->RectState, RectStateIdle);
}

// Rows count double under both scaling flags: y 60 becomes 120 and height 4 becomes 8. The left
// edge is rounded down to a multiple of 8 and the width up. With an origin of 4, byte 76 starts at
// 68, which becomes 64; the right edge of 132 gives a width of 68, which becomes 72. Neither may
// leave the frame: a left edge of 4 stays at the origin, and byte 299 keeps its width of 68
// because 72 would end at 328, past the frame's edge at 324.
const RectCase kRectCases[] = {
    {"BoundingCoversCorners", 320, 240, ChangedRectsBounding, 0, 0, 0, {0, 299}, {{0, 0, 320, 240}}},
    {"CompactKeepsCornersApart", 320, 240, ChangedRectsCompact, 0, 0, 0, {0, 299},
     {{0, 0, 64, 4}, {256, 236, 64, 4}}},
    {"CompactJoinsStackedStrips", 320, 240, ChangedRectsCompact, 0, 0, 0, {76, 77, 81, 82},
     {{64, 60, 128, 8}}},
    {"CompactStopsOverBudget", 320, 240, ChangedRectsCompact, 0, 0, 0, {76, 77, 82},
     {{64, 60, 128, 4}, {128, 64, 64, 4}}},
    {"BoundingBottomIsLastStrip", 320, 240, ChangedRectsBounding, 0, 0, 0, {76, 82},
     {{64, 60, 128, 8}}},
    {"InterlacedRowsDouble", 320, 120, ChangedRectsCompact, 0, 0, QUORB_OPEN_SCALING_INTERLACE,
     {76, 77}, {{64, 120, 128, 8}}},
    {"DoubledRowsDouble", 320, 120, ChangedRectsCompact, 0, 0, QUORB_OPEN_SCALING_DOUBLE, {76, 77},
     {{64, 120, 128, 8}}},
    {"LeftRoundsDownPastOrigin", 320, 240, ChangedRectsCompact, 4, 10, 0, {76}, {{64, 70, 72, 4}}},
    {"LeftStaysAtOrigin", 320, 240, ChangedRectsCompact, 4, 10, 0, {0}, {{4, 10, 64, 4}}},
    {"WidthNotRoundedPastFrame", 320, 240, ChangedRectsCompact, 4, 0, 0, {299}, {{256, 236, 68, 4}}},
    {"WidthRoundedInsideFrame", 100, 8, ChangedRectsCompact, 0, 0, 0, {1},
     {{64, 0, 36, 4}, {0, 4, 32, 4}}},
};

INSTANTIATE_TEST_SUITE_P(Modes, RectTest, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes 0, 10, 20 and so on lie two block rows apart, so their strips start at y 0, 8, 16, 24, 32
// and 40 and never touch. The first call returns one rectangle and leaves three queued.
TEST(ChangedRects, QueuedOnlyModeBuildsNothing) {
    RectFrame frame(320, 240);
    frame.Decode({0, 10, 20, 30, 40, 50});
    ASSERT_EQ(QuorbNextChangedRect(frame.handle(), ChangedRectsCompact), 1);
    ASSERT_EQ(frame.handle()->RectCount, 3u);

    frame.Decode({76});
    // In this mode a new frame is neither read nor marked as seen: the call returns 0 and leaves
    // both the state and the queue as they were.
    EXPECT_EQ(QuorbNextChangedRect(frame.handle(), ChangedRectsQueuedOnly), 0);
    EXPECT_EQ(frame.handle()->RectState, RectStateNewFrame);
    EXPECT_EQ(frame.handle()->RectCount, 3u);

    // Once idle, what is queued still comes out.
    frame.handle()->RectState = RectStateIdle;
    EXPECT_EQ(AllRects(frame.handle(), ChangedRectsQueuedOnly),
              (std::vector<Rect>{{0, 8, 64, 4}, {0, 16, 64, 4}, {0, 24, 64, 4}}));
}

// Six separate strips exceed the queue of four, so building has to pause and go on in later calls
// without losing a strip.
TEST(ChangedRects, AtMostFourQueued) {
    RectFrame frame(320, 240);
    Quorb* handle = frame.handle();
    frame.Decode({0, 10, 20, 30, 40, 50});
    ASSERT_EQ(QuorbNextChangedRect(handle, ChangedRectsCompact), 1);
    EXPECT_EQ((Rect{handle->ChangedX, handle->ChangedY, handle->ChangedWidth, handle->ChangedHeight}),
              (Rect{0, 0, 64, 4}));
    // Four were built; the fifth strip waits to start the next rectangle.
    EXPECT_EQ(handle->RectCount, 3u);
    EXPECT_EQ(handle->RectState, RectStateReading);
    // Index 1 is the strip's y: 32 is the fifth strip, already read from the map but not yet in a
    // rectangle.
    EXPECT_EQ(handle->CurrentStrip[1], 32u);

    // Returning the rectangle at y 8 frees a slot, which the waiting strip at 32 fills. The count
    // is therefore 3 again, and the strip at 40 is the one now waiting.
    ASSERT_EQ(QuorbNextChangedRect(handle, ChangedRectsCompact), 1);
    EXPECT_EQ(handle->RectCount, 3u);
    EXPECT_EQ(handle->CurrentStrip[1], 40u);
    EXPECT_EQ(AllRects(handle, ChangedRectsCompact),
              (std::vector<Rect>{{0, 16, 64, 4}, {0, 24, 64, 4}, {0, 32, 64, 4}, {0, 40, 64, 4}}));
}

// A new decode restarts the reading of the map but must not empty the queue, or areas the caller
// has not redrawn yet would be lost.
TEST(ChangedRects, QueueOutlivesTheFrame) {
    RectFrame frame(320, 240);
    Quorb* handle = frame.handle();
    frame.Decode({0, 10, 20, 30, 40, 50});
    ASSERT_EQ(QuorbNextChangedRect(handle, ChangedRectsCompact), 1);

    // The next frame changes nothing: the earlier rectangles still come out.
    frame.Decode({});
    EXPECT_EQ(AllRects(handle, ChangedRectsCompact),
              (std::vector<Rect>{{0, 8, 64, 4}, {0, 16, 64, 4}, {0, 24, 64, 4}}));
}

// The rectangle at y 0 is already handed out, which leaves 8, 16 and 24 in the queue when the
// second frame arrives.
TEST(ChangedRects, NewRectJoinsQueuedOnes) {
    RectFrame frame(320, 240);
    Quorb* handle = frame.handle();
    frame.Decode({0, 10, 20, 30, 40, 50});
    ASSERT_EQ(QuorbNextChangedRect(handle, ChangedRectsCompact), 1);

    // Byte 15 is the block row between the queued rows 8 and 16: all three
    // become one rectangle.
    frame.Decode({15});
    EXPECT_EQ(AllRects(handle, ChangedRectsCompact),
              (std::vector<Rect>{{0, 8, 64, 12}, {0, 24, 64, 4}}));
}

// Without a destination there is no map to read, yet a queued rectangle still comes out. The queue
// holds edges, so 8, 8, 16, 16 is reported as position 8, 8 with size 8 by 8.
TEST(ChangedRects, WithoutDestinationOnlyTheQueue) {
    RectFrame frame(320, 240);
    Quorb* handle = frame.handle();
    handle->Destination = nullptr;
    handle->RectQueue[0] = {8, 8, 16, 16};
    handle->RectCount = 1;
    EXPECT_EQ(AllRects(handle, ChangedRectsCompact), (std::vector<Rect>{{8, 8, 8, 8}}));
}

// ---- Joining queued rectangles ----

struct MergeCase {
    const char* name;
    std::vector<QuorbRect> queue;  // the newest last
    std::vector<QuorbRect> merged;
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// The index passed is that of the newest rectangle, the one to be joined with the others. The
// return value tells how many entries at the front of the queue remain valid.
TEST_P(MergeTest, Joins) {
    const MergeCase& c = GetParam();
    // Four slots, so a case may list at most four rectangles, and at least one, since the newest
    // index is the size minus one.
    QuorbRect queue[4];
    for (size_t i = 0; i < c.queue.size(); ++i) queue[i] = c.queue[i];
    uint32_t count = MergeAdjacentRects(queue, static_cast<uint32_t>(c.queue.size() - 1),
                                        static_cast<uint32_t>(c.queue.size()));
    EXPECT_EQ(std::vector<QuorbRect>(queue, queue + count), c.merged);
}

// Two rectangles join when they share a whole edge; a shared corner or part of an edge is not
// enough. A joined rectangle is tried again: in the last case 8 to 16 joins 0 to 8, and the
// result, now 16 wide, also fits on top of the first entry.
const MergeCase kMergeCases[] = {
    {"Below", {{0, 0, 64, 4}, {0, 4, 64, 8}}, {{0, 0, 64, 8}}},
    {"Above", {{0, 4, 64, 8}, {0, 0, 64, 4}}, {{0, 0, 64, 8}}},
    {"Right", {{0, 0, 64, 4}, {64, 0, 128, 4}}, {{0, 0, 128, 4}}},
    {"Left", {{64, 0, 128, 4}, {0, 0, 64, 4}}, {{0, 0, 128, 4}}},
    {"DifferentWidth", {{0, 0, 64, 4}, {0, 4, 32, 8}}, {{0, 0, 64, 4}, {0, 4, 32, 8}}},
    {"Gap", {{0, 0, 64, 4}, {0, 8, 64, 12}}, {{0, 0, 64, 4}, {0, 8, 64, 12}}},
    {"CornerOnly", {{0, 0, 64, 4}, {64, 4, 128, 8}}, {{0, 0, 64, 4}, {64, 4, 128, 8}}},
    {"Chained", {{0, 0, 8, 4}, {16, 0, 24, 4}, {8, 0, 16, 4}}, {{0, 0, 24, 4}}},
    {"ChainedKeepsOthers",
     {{100, 100, 108, 104}, {0, 0, 8, 4}, {16, 0, 24, 4}, {8, 0, 16, 4}},
     {{100, 100, 108, 104}, {0, 0, 24, 4}}},
    {"ChainedBothWays", {{0, 4, 16, 8}, {0, 0, 8, 4}, {8, 0, 16, 4}}, {{0, 0, 16, 8}}},
};

INSTANTIATE_TEST_SUITE_P(Queue, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Decode and present timing ----

uint32_t fakeNow = 0;
uint32_t FakeClock() { return fakeNow; }

// The clock source is shared by the whole program, so it is set before each test here and given up
// afterwards; otherwise later tests would run on the fake time.
class Timing : public ::testing::Test {
protected:
    void SetUp() override { SetClockSource(FakeClock); }
    void TearDown() override { SetClockSource(nullptr); }
};

// The decode period opened at 1000 and closes at 1030, and its 30 are added to the 7 already
// counted, which makes 37. A start time of 0 afterwards means that no period is open.
TEST_F(Timing, FirstCallClosesDecodeAndOpensPresent) {
    RectFrame frame(320, 240);
    Quorb* handle = frame.handle();
    handle->DecodeStartTime = 1000;
    handle->DecodeTime = 7;
    frame.Decode({});
    fakeNow = 1030;
    QuorbNextChangedRect(handle, ChangedRectsCompact);
    EXPECT_EQ(handle->BlitStartTime, 1030u);
    EXPECT_EQ(handle->DecodeTime, 37u);
    EXPECT_EQ(handle->DecodeStartTime, 0u);

    // Later calls of the same frame leave the periods alone.
    fakeNow = 1090;
    QuorbNextChangedRect(handle, ChangedRectsCompact);
    EXPECT_EQ(handle->BlitStartTime, 1030u);
    EXPECT_EQ(handle->DecodeTime, 37u);
}

// With a decode start of 0 nothing is added; taking 0 as a real time would count 500.
TEST_F(Timing, NoDecodePeriodOpen) {
    RectFrame frame(320, 240);
    Quorb* handle = frame.handle();
    fakeNow = 500;
    QuorbNextChangedRect(handle, ChangedRectsCompact);
    EXPECT_EQ(handle->BlitStartTime, 500u);
    EXPECT_EQ(handle->DecodeTime, 0u);

    // A present period already open keeps the decode period open too.
    handle->DecodeStartTime = 450;
    fakeNow = 600;
    QuorbNextChangedRect(handle, ChangedRectsCompact);
    EXPECT_EQ(handle->BlitStartTime, 500u);
    EXPECT_EQ(handle->DecodeStartTime, 450u);
}

}  // namespace
