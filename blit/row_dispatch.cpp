// Chooses between the plain and the vector keyed loops at each call, so that
// QuorbUseMMX takes effect at the next routine.
#include "blit/cpu_features.h"
#include "blit/row_loops.h"

// The choice holds for the whole rectangle, and both forms take the same arguments.
void TransRows8Best(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                    ptrdiff_t srcRemainder, int32_t width, int32_t height, uint8_t key) {
    // While MMXLevel is still 0 this test runs the detection; later calls just read the stored
    // level.
    if (UseVectorLoops())
        TransRows8Vector(dest, destRemainder, src, srcRemainder, width, height, key);
    else
        TransRows8(dest, destRemainder, src, srcRemainder, width, height, key);
}

// No remainder is passed for the mask, so its rows must lie at the source's pitch.
void MaskRows8Best(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                   ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width, int32_t height,
                   uint8_t key) {
    if (UseVectorLoops())
        MaskRows8Vector(dest, destRemainder, src, srcRemainder, mask, width, height, key);
    else
        MaskRows8(dest, destRemainder, src, srcRemainder, mask, width, height, key);
}

void MergeRows8Best(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                    ptrdiff_t srcRemainder, const uint8_t* back, int32_t width, int32_t height,
                    uint8_t key) {
    // Without SSE2 the level stays 1 even after QuorbUseMMX(1), so the vector form is never
    // entered on such a processor.
    if (UseVectorLoops())
        MergeRows8Vector(dest, destRemainder, src, srcRemainder, back, width, height, key);
    else
        MergeRows8(dest, destRemainder, src, srcRemainder, back, width, height, key);
}
