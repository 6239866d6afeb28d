// Clipping of direct writes into the window surface.
#include <gtest/gtest.h>

#include "display/direct_clip.h"

namespace {

struct ClipCase {
    const char* name;
    int32_t originX, originY, scale;
    ClipArea area;
    SourceRect in;
    bool drawn;
    SourceRect out;
};

const ClipCase kClipCases[] = {
    {"Inside", 0, 0, 1, {0, 0, 640, 480}, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
    {"LeftCut", -5, 0, 1, {0, 0, 640, 480}, {0, 0, 20, 10}, true, {5, 0, 15, 10}},
    {"RightCut", 630, 0, 1, {0, 0, 640, 480}, {0, 0, 20, 10}, true, {0, 0, 10, 10}},
    {"WhollyLeft", -50, 0, 1, {0, 0, 640, 480}, {0, 0, 50, 10}, false, {}},
    {"WhollyBelow", 0, 480, 1, {0, 0, 640, 480}, {0, 0, 10, 10}, false, {}},
    // A client area one row above the work area, shown 2x: the first source
    // row would cover the forbidden screen row, so it is skipped whole.
    {"DoubleOneRowAbove", 0, 27, 2, {0, 28, 640, 480}, {0, 0, 16, 8}, true, {0, 1, 16, 7}},
    {"DoubleOddRightEdge", 601, 0, 2, {0, 0, 640, 480}, {0, 0, 40, 4}, true, {0, 0, 19, 4}},
    {"DoubleTwoRowsAbove", 0, 26, 2, {0, 28, 640, 480}, {0, 0, 16, 8}, true, {0, 1, 16, 7}},
    {"EmptyRect", 0, 0, 1, {0, 0, 640, 480}, {3, 3, 0, 5}, false, {}},
};

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, NothingOutsideTheAreaIsWritten) {
    const ClipCase& c = GetParam();
    SourceRect r = c.in;
    ASSERT_EQ(ClipToArea(c.originX, c.originY, c.scale, c.area, &r), c.drawn);
    if (!c.drawn) return;
    EXPECT_EQ(r.srcX, c.out.srcX);
    EXPECT_EQ(r.srcY, c.out.srcY);
    EXPECT_EQ(r.w, c.out.w);
    EXPECT_EQ(r.h, c.out.h);
    // Whatever is left lies wholly inside the area.
    EXPECT_GE(c.originX + c.scale * r.srcX, c.area.left);
    EXPECT_LE(c.originX + c.scale * (r.srcX + r.w), c.area.right);
    EXPECT_GE(c.originY + c.scale * r.srcY, c.area.top);
    EXPECT_LE(c.originY + c.scale * (r.srcY + r.h), c.area.bottom);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipTest, ::testing::ValuesIn(kClipCases),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST(ClipAreas, IntersectionOfDisjointAreasIsEmpty) {
    ClipArea a = IntersectAreas({0, 0, 10, 10}, {20, 20, 30, 30});
    SourceRect r{0, 0, 5, 5};
    EXPECT_FALSE(ClipToArea(0, 0, 1, a, &r));
}

}  // namespace
