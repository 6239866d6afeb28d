// Runs every blit mode and keyed copy through the plain and the vector loops,
// each vector width the processor has, on random pixels, widths 0 to 40 and
// some long rows, and odd positions, and requires the same bytes from both,
// with nothing written outside the rectangle. The pixels are of three
// kinds: all random, few colours (neighbours often equal), and long runs of
// one colour with few changes (whole steps equal but for a pixel or two).
// Source, mask and destination buffers end right after the rectangle so
// that a read or write past it lands outside the allocation.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blit/blit_context.h"
#include "blit/row_loops.h"
#include "blit_test_support.h"

namespace {

enum class Kind { Blit, Trans, Mask, Merge };

struct Routine {
    const char* name;
    uint32_t flags;
    Kind kind;
};

const Routine kRoutines[] = {
    {"mode 0", 0x0, Kind::Blit},           {"mode 1", 0x2, Kind::Blit},
    {"mode 2", 0x8, Kind::Blit},           {"mode 3", 0x4, Kind::Blit},
    {"mode 6", 0x80000000u, Kind::Blit},   {"mode 7", 0xC0000002u, Kind::Blit},
    {"mode 8", 0x80000008u, Kind::Blit},   {"mode 9", 0xC0000004u, Kind::Blit},
    {"mode 6 5-6-5", 0xC0000000u, Kind::Blit}, {"mode 9 5-5-5", 0x80000004u, Kind::Blit},
    {"trans", 0x0, Kind::Trans},           {"mask", 0x0, Kind::Mask},
    {"merge", 0x0, Kind::Merge},
};

struct Trial {
    int width, height, srcX, srcY, destX, destY;
    int srcPitch, destPitch;
    int scale, pixelBytes, interlaced;
    int destRows;
    uint32_t key;
};

// The bytes of the destination the routine may write.
bool InFootprint(const Trial& t, int row, int byte) {
    const int firstRow = t.scale * t.destY;
    const int firstByte = t.scale * t.pixelBytes * t.destX;
    if (row < firstRow || row >= firstRow + t.scale * t.height) return false;
    if (t.interlaced && (row - firstRow) % 2) return false;
    return byte >= firstByte && byte < firstByte + t.scale * t.pixelBytes * t.width;
}

std::vector<uint8_t> RunRoutine(const Routine& r, BlitContext* context, const Trial& t,
                         const std::vector<uint8_t>& src, const std::vector<uint8_t>& third,
                         const std::vector<uint8_t>& before, bool vectors) {
    VectorLoopSwitch mmx(vectors);
    // An exact-size copy, so that ASan sees any access past the last row.
    std::vector<uint8_t> dest(before);
    switch (r.kind) {
        case Kind::Blit:
            QuorbBlit(context, dest.data(), t.destPitch, t.destX, t.destY, src.data(), t.srcPitch,
                      t.srcX, t.srcY, t.width, t.height);
            break;
        case Kind::Trans:
            QuorbBlitTrans(context, dest.data(), t.destPitch, t.destX, t.destY, src.data(),
                           t.srcPitch, t.srcX, t.srcY, t.width, t.height, t.key);
            break;
        case Kind::Mask:
            QuorbBlitMask(context, dest.data(), t.destPitch, t.destX, t.destY, src.data(),
                          t.srcPitch, t.srcX, t.srcY, t.width, t.height, t.key, third.data());
            break;
        case Kind::Merge:
            QuorbBlitMerge(context, dest.data(), t.destPitch, t.destX, t.destY, src.data(),
                           t.srcPitch, t.srcX, t.srcY, t.width, t.height, t.key, third.data());
            break;
    }
    return dest;
}

enum class Pixels { Random, FewColours, Runs };

void MakePixels(Pixels kind, std::vector<uint8_t>& pixels, std::mt19937& random) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    uint8_t run = 0;
    for (auto& p : pixels) switch (kind) {
            case Pixels::Random: break;
            case Pixels::FewColours: p = uint8_t(p % 3); break;
            case Pixels::Runs:
                if (pick(0, 40) == 0) run = p;
                p = run;
                break;
        }
}

// Lowers the widest vectors the loops may take for one scope.
class VectorWidth {
public:
    explicit VectorWidth(uint32_t level) : was_(WideVectors()) { WideVectorLevel = level; }
    ~VectorWidth() { WideVectorLevel = was_; }

private:
    uint32_t was_;
};

void CompareEveryRoutine() {
    std::mt19937 random(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (const Routine& r : kRoutines) {
        ContextHolder holder(r.flags);
        QuorbBlitSetPalette(holder.context, RandomPalette(r.flags + 1).data(), 0);
        const uint32_t mode = BlitModeOfFlags(r.flags);
        // Short rows, and rows of several steps of the widest loops with
        // every kind of end.
        std::vector<int> widths;
        for (int width = 0; width <= 40; ++width) widths.push_back(width);
        for (int width : {47, 48, 63, 64, 65, 97, 130, 203, 1024, 1100}) widths.push_back(width);
        for (int width : widths)
            for (int repeat = 0; repeat < 4; ++repeat) {
                Trial t;
                t.width = width;
                t.height = pick(1, 3);
                t.srcX = 2 * pick(0, 3) + 1;
                t.srcY = 2 * pick(0, 1) + 1;
                t.destX = 2 * pick(0, 3) + 1;
                t.destY = pick(0, 1) * 2 + 1;
                t.scale = mode % 6 ? 2 : 1;
                t.pixelBytes = mode >= 6 ? 2 : 1;
                t.interlaced = mode % 6 == 2;
                // Odd slack too, and none at all so that the row ends the buffer.
                t.srcPitch = t.srcX + width + pick(0, 3);
                t.destPitch = t.scale * t.pixelBytes * (t.destX + width) + pick(0, 3);
                t.destRows = t.scale * (t.destY + t.height);
                t.key = repeat % 2 ? 0x1FFu : static_cast<uint32_t>(pick(0, 255));
                SCOPED_TRACE(testing::Message() << r.name << " width " << width << " height "
                                                << t.height << " pitch " << t.destPitch);

                const size_t srcBytes = static_cast<size_t>(t.srcPitch) * (t.srcY + t.height - 1) +
                                        t.srcX + width;
                auto src = RandomBytes(srcBytes, random());
                MakePixels(Pixels(repeat % 3), src, random);
                auto third = RandomBytes(srcBytes, random());
                // Plenty of key pixels for the keyed copies.
                for (size_t i = 0; i < srcBytes; i += 2) {
                    if (pick(0, 1)) src[i] = static_cast<uint8_t>(t.key);
                    if (pick(0, 1)) third[i] = static_cast<uint8_t>(t.key);
                }
                const size_t destBytes = static_cast<size_t>(t.destPitch) * (t.destRows - 1) +
                                         t.scale * t.pixelBytes * (t.destX + width);
                const auto before = RandomBytes(destBytes, random());

                const auto plain = RunRoutine(r, holder.context, t, src, third, before, false);
                const auto vector = RunRoutine(r, holder.context, t, src, third, before, true);
                ASSERT_EQ(plain, vector);
                for (size_t i = 0; i < destBytes; ++i) {
                    const int row = static_cast<int>(i / t.destPitch);
                    const int byte = static_cast<int>(i % t.destPitch);
                    if (!InFootprint(t, row, byte)) {
                        ASSERT_EQ(plain[i], before[i]) << "byte " << i;
                    }
                }
            }
    }
}

TEST(VectorPaths, SameBytesAsPlainLoopsAndNothingOutsideTheRectangle) {
    {
        VectorLoopSwitch probe(true);
        if (!probe.inUse()) GTEST_SKIP() << "no vector unit on this processor";
    }
    const uint32_t widest = WideVectors();
    for (uint32_t level = kVectorsSse2; level <= widest; ++level) {
        VectorWidth width(level);
        SCOPED_TRACE(testing::Message() << "vector level " << level);
        CompareEveryRoutine();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
