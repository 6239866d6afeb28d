// SSE2 forms of the doubling, interlacing and keyed loops. They are compiled
// for SSE2 function by function, so the rest of a 32-bit x86 build still runs
// on processors without it; callers choose them only when MMXLevel is 2.
#include <cstring>

#include "blit/row_loops.h"

#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

// The small helpers need the attribute as well, because SSE2 intrinsics can be inlined only into
// functions compiled for that instruction set.
#define VECTOR_LOOP __attribute__((target("sse2")))

namespace {

// Reads exactly eight bytes, from any alignment, and clears the register's upper half.
VECTOR_LOOP inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
// Writes the low eight bytes and nothing beyond them, which lets a step end exactly at the row's
// end.
VECTOR_LOOP inline void Store8(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
VECTOR_LOOP inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
VECTOR_LOOP inline void Store16Bytes(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Where `takeFirst` is set, the byte of `first`, else the byte of `second`.
VECTOR_LOOP inline __m128i Select(__m128i takeFirst, __m128i first, __m128i second) {
    // Works bit by bit, so whole bytes are chosen only if each mask byte is 0x00 or 0xFF, as the
    // byte comparisons deliver them.
    return _mm_or_si128(_mm_and_si128(takeFirst, first), _mm_andnot_si128(takeFirst, second));
}

}  // namespace

// The keyed loops test 8 pixels at once and only for rows of 8 or more.

VECTOR_LOOP void TransRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                                  ptrdiff_t srcRemainder, int32_t width, int32_t height,
                                  uint8_t key) {
    // The key is repeated in all 16 bytes, though a step uses the lower eight. The cast changes
    // just the type; equality compares bit patterns, so keys above 127 work too.
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    for (int32_t y = 0; y < height; ++y) {
        int32_t x = 0;
        if (width >= 8) {
            for (; x + 8 <= width; x += 8) {
                const __m128i s = Load8(src + x);
                // Where the source equals the key, the destination's own byte is read and written
                // back. The result matches TransRows8, but transparent pixels are stored to as
                // well, with their old value. With key 0, source bytes 0, 5 over destination bytes
                // 9, 9 give 9, 5.
                Store8(dest + x, Select(_mm_cmpeq_epi8(s, keys), Load8(dest + x), s));
            }
        }
        // Handles the last zero to seven pixels, or the whole row when it is shorter than eight.
        for (; x < width; ++x)
            if (src[x] != key) dest[x] = src[x];
        // The row was addressed through x and the pointers have not moved, so a full width is
        // added here, where TransRows8 adds the remainder alone.
        dest += width + destRemainder;
        src += width + srcRemainder;
    }
}

VECTOR_LOOP void MaskRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                                 ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width,
                                 int32_t height, uint8_t key) {
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    for (int32_t y = 0; y < height; ++y) {
        int32_t x = 0;
        if (width >= 8) {
            for (; x + 8 <= width; x += 8) {
                // The comparison looks at the mask, not the source, so keep is 0xFF where the
                // destination must survive and source pixels of the key's value are still copied.
                const __m128i keep = _mm_cmpeq_epi8(Load8(mask + x), keys);
                Store8(dest + x, Select(keep, Load8(dest + x), Load8(src + x)));
            }
        }
        for (; x < width; ++x)
            if (mask[x] != key) dest[x] = src[x];
        dest += width + destRemainder;
        src += width + srcRemainder;
        // The mask has no remainder of its own; its rows must lie as far apart as the source's.
        mask += width + srcRemainder;
    }
}

VECTOR_LOOP void MergeRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                                  ptrdiff_t srcRemainder, const uint8_t* back, int32_t width,
                                  int32_t height, uint8_t key) {
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    for (int32_t y = 0; y < height; ++y) {
        int32_t x = 0;
        if (width >= 8) {
            for (; x + 8 <= width; x += 8) {
                const __m128i s = Load8(src + x);
                // Keyed pixels come from back and the old destination is never read. Both loads of
                // a step precede its store, so back may be the destination row itself.
                Store8(dest + x, Select(_mm_cmpeq_epi8(s, keys), Load8(back + x), s));
            }
        }
        for (; x < width; ++x) dest[x] = src[x] != key ? src[x] : back[x];
        dest += width + destRemainder;
        src += width + srcRemainder;
        // Back follows the source's row spacing, as the mask does in MaskRows8Vector.
        back += width + srcRemainder;
    }
}

namespace {

// 16 source pixels per step; `lowerToo` says whether row 2y + 1 is written.
VECTOR_LOOP inline void DoubleRows8Sse2(const ScaleRows& rows, bool lowerToo) {
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        int32_t x = 0;
        for (; x + 16 <= rows.width; x += 16) {
            const __m128i v = Load16(src + x);
            // Interleaving a register with itself doubles each byte: pixels 1, 2, 3 become 1, 1,
            // 2, 2, 3, 3. The low unpack covers source pixels 0 to 7 of the step and the high one
            // 8 to 15, giving 32 bytes in order.
            const __m128i first = _mm_unpacklo_epi8(v, v);
            const __m128i second = _mm_unpackhi_epi8(v, v);
            Store16Bytes(upper + 2 * x, first);
            Store16Bytes(upper + 2 * x + 16, second);
            if (lowerToo) {
                Store16Bytes(lower + 2 * x, first);
                Store16Bytes(lower + 2 * x + 16, second);
            }
        }
        // Up to 15 pixels remain here; a further 16-byte load could read past the source row.
        for (; x < rows.width; ++x) {
            upper[2 * x] = upper[2 * x + 1] = src[x];
            if (lowerToo) lower[2 * x] = lower[2 * x + 1] = src[x];
        }
        // Two destination rows go by per source row in either mode, even when the second was not
        // written.
        upper += 2 * rows.destPitch;
        src += rows.srcPitch;
    }
}

}  // namespace

VECTOR_LOOP void DoubleRows8Vector(const ScaleRows& rows) { DoubleRows8Sse2(rows, true); }

// Rows 2y + 1 are left as they were, since the flag suppresses both the vector and the
// single-pixel stores to them.
VECTOR_LOOP void InterlaceRows8Vector(const ScaleRows& rows) { DoubleRows8Sse2(rows, false); }

// Each colour doubled into a 32-bit pair of pixels; built per call on the
// stack from the context's colour table (256 entries, a few dozen vector steps).
VECTOR_LOOP inline void BuildDoubledColors(uint32_t* doubled, const uint16_t* colors) {
    // Each pass turns eight 16-bit colours into eight 32-bit entries, four per store, so 32 passes
    // fill the table. Colour 0x1234 becomes entry 0x12341234.
    for (int i = 0; i < 256; i += 8) {
        const __m128i v = Load16(reinterpret_cast<const uint8_t*>(colors + i));
        Store16Bytes(reinterpret_cast<uint8_t*>(doubled + i), _mm_unpacklo_epi16(v, v));
        Store16Bytes(reinterpret_cast<uint8_t*>(doubled + i + 4), _mm_unpackhi_epi16(v, v));
    }
}

// Puts the entry in the lowest 32 bits and clears the rest. The index must stay below 256, which
// the callers ensure by taking single bytes.
VECTOR_LOOP inline __m128i Lookup(const uint32_t* doubled, uint32_t index) {
    return _mm_cvtsi32_si128(static_cast<int>(doubled[index]));
}

// The doubled colours of four source pixels, read with one 32-bit load.
VECTOR_LOOP inline __m128i FourPairs(const uint32_t* doubled, const uint8_t* s) {
    uint32_t four;
    // memcpy allows a source address of any alignment. On x86 the lowest byte of the word is the
    // leftmost pixel, so the shifts below go from left to right.
    std::memcpy(&four, s, 4);
    const __m128i first =
        _mm_unpacklo_epi32(Lookup(doubled, four & 0xFF), Lookup(doubled, (four >> 8) & 0xFF));
    const __m128i second =
        _mm_unpacklo_epi32(Lookup(doubled, (four >> 16) & 0xFF), Lookup(doubled, four >> 24));
    // The first two unpacks leave entries 0, 1 and 2, 3 in the low halves of their registers;
    // joining those halves gives 0, 1, 2, 3, which is eight destination pixels.
    return _mm_unpacklo_epi64(first, second);
}

// 8 source pixels per step.
VECTOR_LOOP void DoubleRows16Vector(const ScaleRows& rows, const uint16_t* colors) {
    // One kilobyte of stack, filled before the first row and only read afterwards. Building it
    // costs the same for a tiny rectangle as for a large one.
    uint32_t doubled[256];
    BuildDoubledColors(doubled, colors);
    uint8_t* upper = rows.dest;
    const uint8_t* src = rows.src;
    const int32_t width = rows.width;
    for (int32_t y = 0; y < rows.height; ++y) {
        uint8_t* lower = upper + rows.destPitch;
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            // Eight source pixels become 32 destination bytes, so each half fills one 16-byte
            // store and both rows receive the same two registers.
            const __m128i first = FourPairs(doubled, src + x);
            const __m128i second = FourPairs(doubled, src + x + 4);
            Store16Bytes(upper + 4 * x, first);
            Store16Bytes(upper + 4 * x + 16, second);
            Store16Bytes(lower + 4 * x, first);
            Store16Bytes(lower + 4 * x + 16, second);
        }
        for (; x < rows.width; ++x) {
            // An entry already holds both copies of the colour, so one four-byte copy writes the
            // doubled pixel without needing an aligned destination.
            std::memcpy(upper + 4 * x, &doubled[src[x]], 4);
            std::memcpy(lower + 4 * x, &doubled[src[x]], 4);
        }
        upper += 2 * rows.destPitch;
        src += rows.srcPitch;
    }
}

// 4 source pixels per step.
VECTOR_LOOP void InterlaceRows16Vector(const ScaleRows& rows, const uint16_t* colors) {
    uint32_t doubled[256];
    BuildDoubledColors(doubled, colors);
    uint8_t* dest = rows.dest;
    const uint8_t* src = rows.src;
    const int32_t width = rows.width;
    for (int32_t y = 0; y < rows.height; ++y) {
        int32_t x = 0;
        // Four source pixels fill exactly one 16-byte store, so this loop leaves at most three for
        // the single-pixel one.
        for (; x + 4 <= width; x += 4) Store16Bytes(dest + 4 * x, FourPairs(doubled, src + x));
        for (; x < width; ++x) std::memcpy(dest + 4 * x, &doubled[src[x]], 4);
        // Skips the row in between, which is never written.
        dest += 2 * rows.destPitch;
        src += rows.srcPitch;
    }
}

#else  // no vector unit on this processor family: never chosen

// These forwarders keep the same names and signatures available on other processors, so callers
// need no conditional code. Arguments pass through unchanged and the results are those of the
// plain loops.
void TransRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                      ptrdiff_t srcRemainder, int32_t width, int32_t height, uint8_t key) {
    TransRows8(dest, destRemainder, src, srcRemainder, width, height, key);
}
void MaskRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                     ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width, int32_t height,
                     uint8_t key) {
    MaskRows8(dest, destRemainder, src, srcRemainder, mask, width, height, key);
}
void MergeRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                      ptrdiff_t srcRemainder, const uint8_t* back, int32_t width, int32_t height,
                      uint8_t key) {
    MergeRows8(dest, destRemainder, src, srcRemainder, back, width, height, key);
}
void DoubleRows8Vector(const ScaleRows& rows) { DoubleRows8(rows); }
void InterlaceRows8Vector(const ScaleRows& rows) { InterlaceRows8(rows); }
void DoubleRows16Vector(const ScaleRows& rows, const uint16_t* colors) {
    DoubleRows16(rows, colors);
}
void InterlaceRows16Vector(const ScaleRows& rows, const uint16_t* colors) {
    InterlaceRows16(rows, colors);
}

#endif
