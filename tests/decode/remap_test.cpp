/*
 * Tests how a video is recoloured for another palette: a nearest-colour search gives a map of 256
 * indices, the map is folded into the leaves of the video trees, and later decoding then yields
 * target indices directly. A leaf word keeps its decoded value in the low 16 bits and its output
 * value in the high 16. Remapping computes the high half from the low one, so maps replace each
 * other and do not add up. The last tests go through the public call, including the sound service
 * it runs first, and put the shared driver state back before checking.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode/remap.h"
#include "decode/sound_service.h"
#include "decode/video_trees.h"
#include "decode/word_decode.h"
#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "tree_fixture.h"

namespace {

// ---- Nearest colours ----

struct Rgb {
    uint8_t r, g, b;
};

// A video palette has 256 entries, so short lists are filled up with rest. Passing an empty list
// and a rest colour makes all source entries equal, which leaves the start of the search as the
// one difference between them.
std::vector<uint8_t> Palette256(const std::vector<Rgb>& first, Rgb rest = {0, 0, 0}) {
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < 256; ++i) {
        Rgb c = i < first.size() ? first[i] : rest;
        palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    return palette;
}

std::vector<uint8_t> Packed(const std::vector<Rgb>& colors) {
    std::vector<uint8_t> bytes;
    for (Rgb c : colors) bytes.insert(bytes.end(), {c.r, c.g, c.b});
    return bytes;
}

// count is the number of target colours; the map has 256 entries whatever it is.
std::vector<uint8_t> MapOf(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target,
                           uint32_t count, uint32_t layout = 0) {
    std::vector<uint8_t> map(256);
    BuildColorMap(source.data(), target.data(), count, layout, map.data());
    return map;
}

// Entry 9 has the same colour as entry 1, yet must map to 9: the search begins at the entry's own
// index and an exact match there cannot be beaten by an equal one.
TEST(ColorMap, SamePaletteIsIdentityDespiteDuplicates) {
    // Eight colours, each 32 times.
    std::vector<Rgb> colors;
    for (uint32_t i = 0; i < 256; ++i) colors.push_back({uint8_t(i % 8 * 30), uint8_t(i % 8 * 20), 7});
    std::vector<uint8_t> palette = Palette256(colors);
    std::vector<uint8_t> map = MapOf(palette, palette, 256);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(map[i], i) << "entry " << i;
}

TEST(ColorMap, SearchStartsAtTheSameIndex) {
    // Sixteen equal target colours: the first one met wins.
    std::vector<uint8_t> target = Packed(std::vector<Rgb>(16, {50, 60, 70}));
    std::vector<uint8_t> map = MapOf(Palette256({}, {50, 60, 70}), target, 16);
    // Source entries from 16 up have no target of the same index, so their search begins at 0.
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(map[i], i < 16 ? i : 0) << "entry " << i;
}

// The search walks upwards from the source index, wraps at count and keeps the first of equals.
// From 5 it meets 10 before 3; from 11 it passes 15, wraps and meets 3; 20 lies outside the 16
// targets and starts at 0, so it also meets 3.
TEST(ColorMap, TiesGoToTheFirstMetWithWrapAround) {
    // Entries 3 and 10 are equally near (distance 100); the rest are far.
    std::vector<Rgb> colors(16, {255, 255, 255});
    colors[3] = {110, 100, 100};
    colors[10] = {100, 90, 100};
    std::vector<uint8_t> map = MapOf(Palette256({}, {100, 100, 100}), Packed(colors), 16);
    const struct {
        uint32_t source, chosen;
    } cases[] = {{3, 3}, {5, 10}, {10, 10}, {11, 3}, {15, 3}, {0, 3}, {20, 3}, {255, 3}};
    for (auto c : cases) EXPECT_EQ(map[c.source], c.chosen) << "entry " << c.source;
}

// The distances are 100, 64, 98 and 81, so entry 1 wins. Comparing just the largest channel
// difference would choose entry 2, with 7 against 8.
TEST(ColorMap, NearestBySumOfSquares) {
    std::vector<Rgb> colors = {{90, 100, 100}, {100, 108, 100}, {107, 107, 100}, {100, 100, 91}};
    std::vector<uint8_t> map = MapOf(Palette256({}, {100, 100, 100}), Packed(colors), 4);
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[200], 1);
}

TEST(ColorMap, CountAbove256UsesTheFirst256) {
    std::vector<Rgb> colors;
    for (uint32_t i = 0; i < 256; ++i) colors.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    std::vector<uint8_t> palette = Palette256(colors);
    // Exactly 256 entries: a search past them shows under ASan.
    std::vector<uint8_t> target = Packed(colors);
    Quorb handle{};
    std::memcpy(handle.Palette, palette.data(), 768);
    TreeBlockFixture fixture = MakeTrees({SingleLeaf(0), SingleLeaf(0x0102), SingleLeaf(0), SingleLeaf(3)});
    ASSERT_TRUE(fixture.built);
    handle.VideoTreesBlock = fixture.trees();
    // The palettes are equal, so a count of 1000 cut to 256 gives the identity map and the colour
    // leaf keeps its value.
    QuorbRemapColors(&handle, target.data(), 1000, 0);
    EXPECT_EQ(OutputValue(TreeWords(fixture.trees(), ColorTree)[0]), 0x0102);
}

// Target palettes of red, green and blue in every layout; pad bytes and the
// second byte of wide channels hold 0xFF, which would change the choice if
// they were compared.
struct LayoutCase {
    // The cases show the bits: 1 makes channels two bytes wide, 2 puts blue first, 4 adds a pad
    // byte, and 8 moves that pad to the front. Without 4, bit 8 changes nothing, as layouts 0 and
    // 8 share one order.
    uint32_t layout;
    const char* order;  // channel order of an entry, x for the pad byte
    bool wide;
};

// Builds red, green and blue as entries 0, 1 and 2. In layout 15 red becomes FF FF 00 FF 00 FF C8
// FF: the pad, then blue, green and red, each with its value byte first.
std::vector<uint8_t> TargetInLayout(const LayoutCase& c) {
    const Rgb colors[3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    std::vector<uint8_t> bytes;
    for (Rgb color : colors) {
        for (const char* p = c.order; *p; ++p) {
            uint8_t value = *p == 'R' ? color.r : *p == 'G' ? color.g : *p == 'B' ? color.b : 0xFF;
            bytes.push_back(value);
            if (c.wide) bytes.push_back(0xFF);
        }
    }
    return bytes;
}

// The test library finds this by the argument's type and prints the channel order when a case
// fails.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.order << (c.wide ? " wide" : ""); }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Source and target list the colours in different orders, so an identity map fails. Reading red
// and blue swapped would give 0, 2, 1 where 2, 0, 1 is expected.
TEST_P(LayoutTest, ChannelsFoundInEveryLayout) {
    // Video entries: blue, red, green.
    std::vector<uint8_t> source = Palette256({{0, 0, 200}, {200, 0, 0}, {0, 200, 0}});
    std::vector<uint8_t> map = MapOf(source, TargetInLayout(GetParam()), 3, GetParam().layout);
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 1);
}

INSTANTIATE_TEST_SUITE_P(Palette, LayoutTest,
                         ::testing::Values(LayoutCase{0, "RGB", false}, LayoutCase{8, "RGB", false},
                                           LayoutCase{2, "BGR", false}, LayoutCase{4, "RGBx", false},
                                           LayoutCase{6, "BGRx", false}, LayoutCase{12, "xRGB", false},
                                           LayoutCase{14, "xBGR", false}, LayoutCase{1, "RGB", true},
                                           LayoutCase{3, "BGR", true}, LayoutCase{5, "RGBx", true},
                                           LayoutCase{15, "xBGR", true}),
                         [](const auto& info) { return "Layout" + std::to_string(info.param.layout); });

// ---- Folding the map into the trees ----

const uint16_t kColorValues[] = {0x0102, 0x0304, 0x0A0B, 0x0000};
// These lists repeat the leaves VideoTrees builds, so a change to one needs the same change in the
// other.
const uint16_t kFullValues[] = {0x0506, 0x0708, 0x2021};
const uint16_t kMaskValues[] = {0x00FF, 0xF0F0, 0x1234};
// Solid colours 5, 9 and 255; a two-colour, a full and a skip type, the
// two-colour one with a high byte that must not be mistaken for a colour.
const uint16_t kTypeValues[] = {0x0503, 0x0907, 0xFF03, 0x0500, 0x0001, 0x0002};

// A test that decodes must pass the same values in the same order as VideoTrees, because the codes
// are derived from the shape.
TreeShape ShapeOf(std::initializer_list<uint16_t> values) {
    return Balanced(std::vector<int32_t>(values.begin(), values.end()));
}

// ColorTree's leaf 0 is its recent-value leaf 0.
TreeBlockFixture VideoTrees() {
    // Layouts follow the tree numbering: mask, colour, full, type.
    WordTreeLayout layouts[4] = {
        MakeWordTree(ShapeOf({0x00FF, 0xF0F0, 0x1234})),
        MakeWordTree(ShapeOf({0x0102, 0x0304, 0x0A0B, 0x0000}), 0x0000),
        MakeWordTree(ShapeOf({0x0506, 0x0708, 0x2021})),
        MakeWordTree(ShapeOf({0x0503, 0x0907, 0xFF03, 0x0500, 0x0001, 0x0002})),
    };
    TreeBlockFixture fixture = MakeTrees(layouts);
    // A fatal assertion cannot be used here, since the function returns a value.
    EXPECT_TRUE(fixture.built);
    return fixture;
}

// 7 is odd, so this is a permutation without repeats, and it moves index 0 to 3, which makes a
// remapped zero visible.
std::vector<uint8_t> Scrambled() {
    std::vector<uint8_t> map(256);
    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(i * 7 + 3);
    return map;
}
std::vector<uint8_t> Reversed() {
    std::vector<uint8_t> map(256);
    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(255 - i);
    return map;
}
std::vector<uint8_t> Identity() {
    std::vector<uint8_t> map(256);
    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
    return map;
}

// Maps both bytes of a word separately. With Scrambled, 0x0102 becomes 0x0A11: 2 goes to 17 and 1
// goes to 10.
uint16_t Pair(const std::vector<uint8_t>& map, uint16_t value) {
    return uint16_t(map[value & 0xFF] | map[value >> 8] << 8);
}

// The leaf word of a tree whose decoded value is `value`.
uint32_t LeafWord(uint8_t* trees, uint32_t tree, uint16_t value) {
    // Searching by decoded value works before and after remapping, since that half stays fixed.
    // The result is a copy, and 0 when no leaf matches.
    uint32_t found = 0;
    ForEachLeafWord(trees, tree, [&](uint32_t& word) {
        if (DecodedValue(word) == value) found = word;
    });
    return found;
}

TEST(ApplyColorMap, RewritesOutputValuesByTree) {
    TreeBlockFixture fixture = VideoTrees();
    uint8_t* trees = fixture.trees();
    std::vector<uint32_t> before = fixture.block;
    std::vector<uint8_t> map = Scrambled();
    ApplyColorMap(trees, map.data());

    // Colour value 0x0000 is left out because its leaf stands for a recent value. For 0x0102 the
    // whole word must be 0x0A110102.
    for (uint16_t v : {0x0102, 0x0304, 0x0A0B})
        EXPECT_EQ(LeafWord(trees, ColorTree, v), v | uint32_t(Pair(map, v)) << 16) << std::hex << v;
    for (uint16_t v : kFullValues)
        EXPECT_EQ(LeafWord(trees, FullTree, v), v | uint32_t(Pair(map, v)) << 16) << std::hex << v;
    for (uint16_t v : kMaskValues) EXPECT_EQ(LeafWord(trees, MaskTree, v), v | uint32_t(v) << 16);
    for (uint16_t v : kTypeValues) {
        // Type bits equal to 3 mean a solid block, whose high byte is a colour: 0x0503 becomes
        // 0x2603, while 0x0500 has the same high byte but stays as it is.
        uint16_t expected = (v & 3) == 3 ? uint16_t((v & 0xFF) | map[v >> 8] << 8) : v;
        EXPECT_EQ(LeafWord(trees, TypeTree, v), v | uint32_t(expected) << 16) << std::hex << v;
    }

    // The words that recent values are reset to decode to 0, which for colour and full blocks is a
    // pair of index 0 and must come out as 0x0303. As a mask or type, 0 holds no colour to map.
    EXPECT_EQ(*ResetLeafWord(trees, ColorTree), uint32_t(map[0] * 0x0101) << 16);
    EXPECT_EQ(*ResetLeafWord(trees, FullTree), uint32_t(map[0] * 0x0101) << 16);
    EXPECT_EQ(*ResetLeafWord(trees, MaskTree), 0u);
    EXPECT_EQ(*ResetLeafWord(trees, TypeTree), 0u);

    // Tree shapes, first-level tables and the mask tree stay as built.
    const uint8_t* old = reinterpret_cast<const uint8_t*>(before.data());
    EXPECT_EQ(std::memcmp(old, trees, RecentRecordsOffset), 0);
    uint32_t maskAt = TreeArrayOffset(trees, MaskTree);
    EXPECT_EQ(std::memcmp(old + maskAt, trees + maskAt, TreeSizeOf(trees, MaskTree)), 0);
    uint16_t marker = NodeMarkerOf(trees);
    for (uint32_t tree = 0; tree < VideoTreeCount; ++tree) {
        // Offsets are in bytes, the saved block is in words.
        const uint32_t* was = before.data() + TreeArrayOffset(trees, tree) / 4;
        const uint32_t* now = TreeWords(trees, tree);
        for (uint32_t w = 0; w < TreeWordCount(trees, tree); ++w) {
            EXPECT_EQ(DecodedValue(now[w]), DecodedValue(was[w]));
            // Words that are not leaves hold the tree's structure, so both halves must be
            // unchanged; a remapped one would send decoding down a wrong path.
            if (!IsLeafWord(was[w], marker)) {
                EXPECT_EQ(now[w], was[w]);
            }
        }
    }
}

TEST(ApplyColorMap, RecentValuesAreRewrittenToo) {
    TreeBlockFixture fixture = VideoTrees();
    uint8_t* trees = fixture.trees();
    std::vector<uint8_t> first = Scrambled(), second = Reversed();
    ApplyColorMap(trees, first.data());
    // Mid-frame recent values hold leaves remapped by the first map.
    *RecentValueWord(trees, ColorTree, 1) = LeafWord(trees, ColorTree, 0x0A0B);
    *RecentValueWord(trees, TypeTree, 2) = LeafWord(trees, TypeTree, 0xFF03);
    ApplyColorMap(trees, second.data());
    // Starting from the decoded value gives 0xF5F4. Mapping the output of the first map again
    // would give something else.
    EXPECT_EQ(OutputValue(*RecentValueWord(trees, ColorTree, 1)), Pair(second, 0x0A0B));
    EXPECT_EQ(OutputValue(*RecentValueWord(trees, TypeTree, 2)), uint16_t(second[0xFF] << 8 | 0x03));
}

// Index 5 shows the difference: reversed from the original it is 250, but reversed after the first
// map, which made it 38, it would be 217. The identity map brings back the built block because
// fresh leaves output their decoded value.
TEST(ApplyColorMap, SecondMapReplacesTheFirst) {
    TreeBlockFixture twice = VideoTrees(), once = VideoTrees(), restored = VideoTrees();
    const std::vector<uint32_t> original = restored.block;
    std::vector<uint8_t> first = Scrambled(), second = Reversed(), identity = Identity();

    ApplyColorMap(twice.trees(), first.data());
    ApplyColorMap(twice.trees(), second.data());
    ApplyColorMap(once.trees(), second.data());
    EXPECT_EQ(twice.block, once.block);

    ApplyColorMap(restored.trees(), first.data());
    ApplyColorMap(restored.trees(), identity.data());
    EXPECT_EQ(restored.block, original);
}

// Decodes leaves, given by their decoded values, from a stream of their codes.
std::vector<uint16_t> DecodeLeaves(uint8_t* trees, uint32_t tree, const TreeShape& shape,
                                   std::initializer_list<uint16_t> leaves) {
    // Looks codes up with at, so a value that is no leaf of the shape throws and does not write a
    // wrong stream.
    auto codes = Codes(shape);
    BitWriter out;
    for (uint16_t v : leaves) out.PutBits(codes.at(v));
    out.Pad(4);
    BitReader reader;
    StartBitReader(reader, out.bytes.data(), uint32_t(out.bytes.size()));
    VideoTree view = OpenVideoTree(trees, tree);
    std::vector<uint16_t> outputs;
    // Decoding updates the recent values stored in the trees, so the order of the leaves matters.
    for (size_t i = 0; i < leaves.size(); ++i) outputs.push_back(DecodeWord(reader, view));
    return outputs;
}

TEST(ApplyColorMap, DecodingYieldsTargetIndices) {
    TreeBlockFixture fixture = VideoTrees();
    uint8_t* trees = fixture.trees();
    std::vector<uint8_t> map = Scrambled();
    ApplyColorMap(trees, map.data());
    // Puts the recent values in their state at the start of a frame, so the first recent leaf
    // below yields the pair for 0 and the second one repeats 0x0304, decoded in between.
    ResetRecentValues(trees);

    // A two-colour block's pair, and at the start of a frame the recent
    // value leaf gives the remapped pair of 0.
    EXPECT_EQ(DecodeLeaves(trees, ColorTree, ShapeOf({0x0102, 0x0304, 0x0A0B, 0x0000}),
                           {0x0000, 0x0304, 0x0000}),
              (std::vector<uint16_t>{Pair(map, 0), Pair(map, 0x0304), Pair(map, 0x0304)}));
    // Its mask is not touched.
    EXPECT_EQ(DecodeLeaves(trees, MaskTree, ShapeOf({0x00FF, 0xF0F0, 0x1234}), {0xF0F0}),
              (std::vector<uint16_t>{0xF0F0}));
    // A solid block's colour, with its type and run length kept.
    EXPECT_EQ(DecodeLeaves(trees, TypeTree, ShapeOf({0x0503, 0x0907, 0xFF03, 0x0500, 0x0001, 0x0002}),
                           {0x0907, 0x0500}),
              (std::vector<uint16_t>{uint16_t(map[9] << 8 | 0x07), 0x0500}));
}

// ---- The interface ----

TEST(RemapColors, ReversedTargetPalette) {
    std::vector<Rgb> colors;
    for (uint32_t i = 0; i < 256; ++i) colors.push_back({uint8_t(i), uint8_t(i ^ 0x55), uint8_t(3 * i)});
    // Colour i now sits at target index 255 - i, and the red channel keeps all colours distinct,
    // so the map has to equal Reversed. Solid colour 5 becomes 250, or 0xFA.
    std::vector<Rgb> reversed(colors.rbegin(), colors.rend());
    std::vector<uint8_t> target = Packed(reversed);

    TreeBlockFixture fixture = VideoTrees();
    auto handle = std::make_unique<Quorb>();
    std::memcpy(handle->Palette, Palette256(colors).data(), 768);
    handle->VideoTreesBlock = fixture.trees();
    QuorbRemapColors(handle.get(), target.data(), 256, 0);
    EXPECT_EQ(OutputValue(LeafWord(fixture.trees(), FullTree, 0x2021)), Pair(Reversed(), 0x2021));
    EXPECT_EQ(OutputValue(LeafWord(fixture.trees(), TypeTree, 0x0503)), 0xFA03);
}

// A count of zero keeps an earlier remap in place; it does not restore the original colours. The
// null handle at the end has to be accepted without a crash.
TEST(RemapColors, NoTargetColoursLeavesTheTrees) {
    TreeBlockFixture fixture = VideoTrees();
    std::vector<uint8_t> first = Scrambled();
    ApplyColorMap(fixture.trees(), first.data());
    const std::vector<uint32_t> remapped = fixture.block;

    auto handle = std::make_unique<Quorb>();
    handle->VideoTreesBlock = fixture.trees();
    uint8_t target[3] = {1, 2, 3};
    QuorbRemapColors(handle.get(), target, 0, 0);
    EXPECT_EQ(fixture.block, remapped);
    QuorbRemapColors(nullptr, target, 1, 0);
}

// The sound driver gets its turn before the work starts.
uint8_t* servicedTrees = nullptr;
// The driver's service function takes no arguments, so these globals hand it the trees and carry
// back what it saw. servicedTrees has to be set before the function can run.
int serviceCalls = 0;
uint16_t outputAtService = 0;
void CountingService() {
    ++serviceCalls;
    outputAtService = OutputValue(LeafWord(servicedTrees, FullTree, 0x2021));
}

TEST(RemapColors, ServicesTheSoundFirst) {
    TreeBlockFixture fixture = VideoTrees();
    servicedTrees = fixture.trees();
    auto handle = std::make_unique<Quorb>();
    handle->VideoTreesBlock = fixture.trees();
    std::vector<uint8_t> target = Packed(std::vector<Rgb>(4, {9, 9, 9}));

    // The driver is replaced for the whole program, so the saved values go back before the checks,
    // and a failing check cannot leave the counting function installed.
    const SoundDriver saved = InstalledSoundDriver;
    const int32_t savedCount = OpenTrackCount;
    InstalledSoundDriver.Service = CountingService;
    OpenTrackCount = 1;
    SetDecoderSoundService(QuorbServiceSound);  // as the track's open installs it
    serviceCalls = 0;
    QuorbRemapColors(handle.get(), target.data(), 4, 0);
    const int callsWithColours = serviceCalls;
    const uint16_t seen = outputAtService;
    // The sound is serviced even when there are no colours to map.
    QuorbRemapColors(handle.get(), target.data(), 0, 0);
    const int callsWithoutColours = serviceCalls - callsWithColours;
    InstalledSoundDriver = saved;
    OpenTrackCount = savedCount;
    SetDecoderSoundService(nullptr);

    EXPECT_EQ(callsWithColours, 1);
    EXPECT_EQ(seen, 0x2021) << "serviced before the trees changed";
    // The palette is all black and the four targets are equal. Indices 0x20 and 0x21 lie above the
    // count, so both searches start at 0 and stay there.
    EXPECT_EQ(OutputValue(LeafWord(fixture.trees(), FullTree, 0x2021)), 0x0000);
    EXPECT_EQ(callsWithoutColours, 1);
}

}  // namespace
