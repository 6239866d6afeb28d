// The inner loops of the blit routines. Each walks `height` rows of `width`
// source pixels; the keyed loops and CopyRows8 add a row remainder (pitch
// minus the bytes just passed) to each pointer after a row, the scaling
// loops take the pitches themselves. Nothing outside the rectangle is read
// or written. The *Vector forms give the same pixels with SSE2.
#pragma once

#include <cstddef>
#include <cstdint>

// Mode 0, and the plain buffer-to-buffer copy.
void CopyRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
               ptrdiff_t srcRemainder, int32_t width, int32_t height);

// Keyed copies; the mask and back buffers step with the source.
void TransRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                ptrdiff_t srcRemainder, int32_t width, int32_t height, uint8_t key);
void MaskRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
               ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width, int32_t height,
               uint8_t key);
void MergeRows8(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                ptrdiff_t srcRemainder, const uint8_t* back, int32_t width, int32_t height,
                uint8_t key);
void TransRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                      ptrdiff_t srcRemainder, int32_t width, int32_t height, uint8_t key);
void MaskRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                     ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width,
                     int32_t height, uint8_t key);
void MergeRows8Vector(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                      ptrdiff_t srcRemainder, const uint8_t* back, int32_t width,
                      int32_t height, uint8_t key);

// The plain or vector keyed loop, chosen from MMXLevel.
void TransRows8Best(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                    ptrdiff_t srcRemainder, int32_t width, int32_t height, uint8_t key);
void MaskRows8Best(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                   ptrdiff_t srcRemainder, const uint8_t* mask, int32_t width, int32_t height,
                   uint8_t key);
void MergeRows8Best(uint8_t* dest, ptrdiff_t destRemainder, const uint8_t* src,
                    ptrdiff_t srcRemainder, const uint8_t* back, int32_t width, int32_t height,
                    uint8_t key);

// Scaling loops. destPitch is the distance between destination rows; the 2x
// loops write rows 2y and 2y + 1 (interlaced: 2y only) for source row y.
struct ScaleRows {
    uint8_t* dest;
    ptrdiff_t destPitch;
    const uint8_t* src;
    ptrdiff_t srcPitch;
    int32_t width;
    int32_t height;
};

void DoubleRows8(const ScaleRows& rows);                        // mode 1
void InterlaceRows8(const ScaleRows& rows);                     // mode 2
void MapRows16(const ScaleRows& rows, const uint16_t* colors);  // mode 6
void DoubleRows16(const ScaleRows& rows, const uint16_t* colors);     // mode 7
void InterlaceRows16(const ScaleRows& rows, const uint16_t* colors);  // mode 8
void SmoothRows8(const ScaleRows& rows, const uint8_t* pairs);        // mode 3
void SmoothRows16(const ScaleRows& rows, const uint16_t* pairs);      // mode 9

void DoubleRows8Vector(const ScaleRows& rows);
void InterlaceRows8Vector(const ScaleRows& rows);
void DoubleRows16Vector(const ScaleRows& rows, const uint16_t* colors);
void InterlaceRows16Vector(const ScaleRows& rows, const uint16_t* colors);
void MapRows16Vector(const ScaleRows& rows, const uint16_t* colors);
void SmoothRows8Vector(const ScaleRows& rows, const uint8_t* pairs);
// The palette and the 16-bit format the pair table was built from.
void SmoothRows16Vector(const ScaleRows& rows, const uint16_t* pairs, const uint8_t* palette, bool rgb565);

// The 256-bit form of 8-bit smoothing, for kVectorsAvx2 only.
void SmoothRows8Avx2(const ScaleRows& rows, const uint8_t* pairs);
// The compress form of 8-bit smoothing, for kVectorsByteCompress and rows
// of at least 64 pixels.
void SmoothRows8Compressed(const ScaleRows& rows, const uint8_t* pairs);
// The byte-permute forms, for kVectorsBytePermutes and up.
void MapRows16Permute(const ScaleRows& rows, const uint16_t* colors);
void SmoothRows16Permute(const ScaleRows& rows, const uint16_t* pairs, const uint8_t* palette, bool rgb565);

// The widest vector forms the vector loops may take, found at the first look
// (0 before it). A plain word rather than a guarded static: the blit library
// needs nothing but the C library, and two threads looking at once find the
// same answer. Tests lower it to run the narrower forms.
constexpr uint32_t kVectorsSse2 = 1;
constexpr uint32_t kVectorsAvx2 = 2;          // 256-bit integer vectors
constexpr uint32_t kVectorsWide = 3;          // 512-bit vectors with byte and word operations
constexpr uint32_t kVectorsBytePermutes = 4;  // and byte permutes across a whole vector
constexpr uint32_t kVectorsByteCompress = 5;  // and byte and word compresses and expands
extern uint32_t WideVectorLevel;
uint32_t WideVectors();
