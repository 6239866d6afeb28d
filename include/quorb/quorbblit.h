/* QuorbPly blit library: the public C interface.
 *
 * A BlitContext turns 8-bit palettised pixels into the pixels of a display
 * surface: palette indices or 16-bit high colour, at single size, doubled,
 * doubled on alternate rows, or doubled with smoothing. The buffer-to-buffer
 * copies move 8-bit pixels between GraphicsBuffer records and take care of
 * each buffer's row order.
 *
 * On 32-bit Windows every operation uses the standard Win32 calling
 * convention, and a program that links the library exports them under their
 * decorated names (for example _QuorbBlit@44) for other programs.
 */
#ifndef QUORB_QUORBBLIT_H
#define QUORB_QUORBBLIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the shared library exports; everything else in it stays hidden. */
#ifndef QUORB_PUBLIC
#if defined(__GNUC__) && !defined(_WIN32)
#define QUORB_PUBLIC __attribute__((visibility("default")))
#else
#define QUORB_PUBLIC
#endif
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QUORB_BLIT_CALL __stdcall
#else
#define QUORB_BLIT_CALL
#endif

/* Flags word of a context (QuorbBlitOpen, QuorbBlitSetFlags). */
#define BlitFlagDouble 0x2u        /* 2x in both directions */
#define BlitFlagSmooth 0x4u        /* 2x with smoothing; wins over alternate rows */
#define BlitFlagAlternateRows 0x8u /* 2x on every other destination row */
#define BlitFormatMask 0xC0000000u /* destination pixel format */
#define BlitFormatRgb15 0x80000000u /* 16-bit 5-5-5 */
#define BlitFormatRgb16 0xC0000000u /* 16-bit 5-6-5 */

/* Palette layout bits (QuorbBlitSetPalette). 0 is red, green, blue triplets;
 * PalFourBytes alone a GDI palette entry; PalFourBytes | PalBlueFirst a DIB
 * colour-table entry. */
#define PalWideChannels 0x1u /* 2-byte channels, low byte used */
#define PalBlueFirst 0x2u
#define PalFourBytes 0x4u
#define PalPadFirst 0x8u /* with PalFourBytes: channels are bytes 1 to 3 */

typedef struct BlitContext BlitContext;
typedef struct GraphicsBuffer GraphicsBuffer;

/* Null when memory runs out, or for the format value with only bit 30 set. */
QUORB_PUBLIC BlitContext *QUORB_BLIT_CALL QuorbBlitOpen(uint32_t flags);
/* 1 when taken; 0 when the flags need a table not reserved at open. */
QUORB_PUBLIC int32_t QUORB_BLIT_CALL QuorbBlitSetFlags(BlitContext *context, uint32_t flags);
/* 0 when the context holds no palette or the palette is unchanged; else the
 * blit mode, or 8 / 16 (the pair table's entry width) in smoothing modes. */
QUORB_PUBLIC int32_t QUORB_BLIT_CALL QuorbBlitSetPalette(BlitContext *context, const void *palette,
                                                         uint32_t layout);
/* Writes the mode's description (at most 31 bytes with the terminator). */
QUORB_PUBLIC char *QUORB_BLIT_CALL QuorbBlitString(BlitContext *context, char *text);
/* A null context is ignored. */
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBlitClose(BlitContext *context);

/* Rectangles are trusted: nothing is clipped. Positions and sizes are in
 * source pixels; 2x modes scale the destination position. */
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBlit(BlitContext *context, void *destBase, int32_t destPitch,
                                            int32_t destX, int32_t destY, const void *srcBase,
                                            int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width,
                                            int32_t height);
/* The keyed copies work in 8-bit 1x mode only; only the key's low byte counts. */
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBlitTrans(BlitContext *context, void *destBase, int32_t destPitch,
                                                 int32_t destX, int32_t destY, const void *srcBase,
                                                 int32_t srcPitch, int32_t srcX, int32_t srcY,
                                                 int32_t width, int32_t height, uint32_t transparentColor);
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBlitMask(BlitContext *context, void *destBase, int32_t destPitch,
                                                int32_t destX, int32_t destY, const void *srcBase,
                                                int32_t srcPitch, int32_t srcX, int32_t srcY, int32_t width,
                                                int32_t height, uint32_t transparentColor,
                                                const void *maskBase);
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBlitMerge(BlitContext *context, void *destBase, int32_t destPitch,
                                                 int32_t destX, int32_t destY, const void *srcBase,
                                                 int32_t srcPitch, int32_t srcX, int32_t srcY,
                                                 int32_t width, int32_t height, uint32_t transparentColor,
                                                 const void *backBase);
/* Position and size in destination pixels. color >= 0 is a palette index;
 * a negative color writes the raw pixel -color. */
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBlitClear(BlitContext *context, void *destBase, int32_t destPitch,
                                                 int32_t x, int32_t y, int32_t width, int32_t height,
                                                 int32_t color);

/* 8-bit copies between graphics buffers; positions count image rows from the
 * top whatever the memory order. Null buffers do nothing. */
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBufferToBuffer(GraphicsBuffer *dest, int32_t destX, int32_t destY,
                                                      const GraphicsBuffer *src, int32_t srcX,
                                                      int32_t srcY, int32_t width, int32_t height);
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBufferToBufferTrans(GraphicsBuffer *dest, int32_t destX,
                                                           int32_t destY, const GraphicsBuffer *src,
                                                           int32_t srcX, int32_t srcY, int32_t width,
                                                           int32_t height, uint32_t transparentColor);
/* Mask and back buffers must share the source's row order and pitch. */
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBufferToBufferMask(GraphicsBuffer *dest, int32_t destX,
                                                          int32_t destY, const GraphicsBuffer *src,
                                                          int32_t srcX, int32_t srcY, int32_t width,
                                                          int32_t height, uint32_t transparentColor,
                                                          const GraphicsBuffer *mask);
QUORB_PUBLIC void QUORB_BLIT_CALL QuorbBufferToBufferMerge(GraphicsBuffer *dest, int32_t destX,
                                                           int32_t destY, const GraphicsBuffer *src,
                                                           int32_t srcX, int32_t srcY, int32_t width,
                                                           int32_t height, uint32_t transparentColor,
                                                           const GraphicsBuffer *back);

/* The sound service the library calls before and after each long table
 * rebuild, so that sound keeps flowing; null (the start) calls nothing. The
 * decoder installs its own when it opens sound tracks. */
QUORB_PUBLIC void QuorbBlitSetSoundService(void (*service)(void));

/* The switch between plain and vector loops, shared with the decoder (also
 * declared in quorb.h): 0 off, 1 on where the processor has them, any other
 * value changes nothing; 1 when the vector loops will be used. */
QUORB_PUBLIC int32_t QuorbUseMMX(int32_t setting);

#ifdef __cplusplus
}
#endif

#endif
