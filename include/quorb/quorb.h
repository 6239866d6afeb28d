/* QuorbPly decoder library: the public C interface.
 *
 * A Quorb handle is one open Quorbel video file. The record starts with a
 * copy of the file's 104-byte header, exactly as stored, followed by the
 * fields callers may read (NewPalette, Palette, FrameNumber) and then the
 * decoder's working state. Callers that supply the record's memory
 * (QUORB_OPEN_CALLER_MEMORY) must supply sizeof(Quorb) bytes.
 */
#ifndef QUORB_QUORB_H
#define QUORB_QUORB_H

#include <stddef.h>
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

/* "QRB2" read as one little-endian 32-bit word. */
#define QUORB_MAGIC 0x32425251u

/* Open flags (QuorbOpen). */
#define QUORB_OPEN_FRAME_RATE_OVERRIDE 0x80u
#define QUORB_OPEN_FILL_RING 0x100u
#define QUORB_OPEN_PRELOAD 0x200u
#define QUORB_OPEN_NEVER_SKIP 0x400u
#define QUORB_OPEN_READ_SPEED 0x800u
#define QUORB_OPEN_FILE_HANDLE 0x1000u
#define QUORB_OPEN_TRACK_MASK 0xFE000u
#define QUORB_OPEN_TRACK_SHIFT 13
#define QUORB_OPEN_SCALING_MASK 0x300000u
#define QUORB_OPEN_SCALING_INTERLACE 0x100000u
#define QUORB_OPEN_SCALING_DOUBLE 0x200000u
#define QUORB_OPEN_SCALING_NONE 0x300000u
#define QUORB_OPEN_CALLER_MEMORY 0x2000000u

/* Header Flags bits. */
#define QUORB_FLAG_RING_FRAME 0x1u
#define QUORB_FLAG_INTERLACE 0x2u
#define QUORB_FLAG_DOUBLE 0x4u

/* Audio rate word bits. */
#define QUORB_RATE_MASK 0x00FFFFFFu
#define QUORB_RATE_STEREO 0x10000000u
#define QUORB_RATE_16BIT 0x20000000u
#define QUORB_RATE_PRESENT 0x40000000u
#define QUORB_RATE_COMPRESSED 0x80000000u

#define QUORB_TRACKS 7
#define QUORB_HEADER_SIZE 104

/* Destination format argument (QuorbSetDestination). */
#define QUORB_DEST_BOTTOM_UP 0x1u
#define QUORB_DEST_RGB15 0x80000000u
#define QUORB_DEST_RGB16 0xC0000000u

struct SoundTrack;
struct DestinationDescriptor;

/* A file handle value as the platform's file layer hands it out; -1 when none. */
typedef intptr_t QuorbFileHandle;
#define QUORB_INVALID_FILE ((QuorbFileHandle)-1)

typedef struct QuorbRect {
    int32_t left, top, right, bottom;
} QuorbRect;

typedef struct Quorb {
    /* The file header, 104 bytes, as stored (then adjusted by the open). */
    uint32_t Magic;
    uint32_t Width;
    uint32_t Height;
    uint32_t Frames;
    int32_t FrameRate;
    uint32_t Flags;
    uint32_t AudioSize[QUORB_TRACKS];
    uint32_t TreeBlockSize;
    uint32_t TreeSize[4];
    uint32_t AudioRate[QUORB_TRACKS];
    uint32_t Reserved;

    uint32_t NewPalette;
    uint8_t Palette[256 * 3];
    uint32_t FrameNumber;

    /* Working state, kept by the decoder; callers never write it. They read
       the rectangle the last frame changed (ChangedX, ChangedY, ChangedWidth,
       ChangedHeight), ReadError, FrameTime, OpenFlags, SoundOff, RingSize,
       DamagedRecords and the figures LargestFrame, AverageFrame, PeakRate and
       PeakFrame (QuorbGetSummary gives the timings); the rest is the
       decoder's own. */
    uint32_t RecordSize;
    uint32_t VideoOffset;
    int32_t ChangedX, ChangedY, ChangedWidth, ChangedHeight;
    uint32_t OpenFlags;
    int32_t DestinationX, DestinationY;
    uint32_t LargestFrame;
    uint32_t PeakRate;
    uint32_t PeakFrame;
    uint32_t ReadError;
    QuorbFileHandle File;
    uint32_t RecordBufferSize;
    uint8_t *VideoTreesBlock;
    struct DestinationDescriptor *Destination;
    uint32_t DestinationSize;
    uint32_t PaletteChanged;
    uint16_t *Color16Table;
    uint32_t DataStart;
    uint8_t *RecordBuffer;
    uint8_t *Record;
    int32_t PaletteFrame;
    uint32_t *FrameSizes;
    uint8_t *FrameTypes;
    uint8_t *RecordStart;
    uint8_t *AudioChunk[QUORB_TRACKS];
    uint8_t *VideoChunk;
    uint32_t RectState;
    uint32_t CurrentStrip[4];
    uint32_t FrameReleased;
    uint32_t NextDue;
    uint32_t FrameTime;
    struct SoundTrack *Tracks[QUORB_TRACKS];
    int32_t MasterTrack;
    uint32_t SyncPending;
    uint32_t SoundOff;
    uint8_t *RingBase;
    uint8_t *RingEnd;
    uint8_t *RingRead;
    uint8_t *RingWrite;
    uint32_t RingFill;
    uint32_t RingSize;
    uint32_t ReadPosition;
    uint32_t BytesRead;
    uint32_t ReadTime;
    uint32_t BackgroundBytes;
    uint32_t BackgroundTime;
    uint32_t RingPeak;
    uint32_t MemoryInUse;
    uint32_t FrameStartTime;
    uint32_t DecodeStartTime;
    uint32_t BlitStartTime;
    uint32_t PlayStartTime;
    uint32_t OpenTime;
    uint32_t OpenReadTime;
    uint32_t FramesDecoded;
    uint32_t FramesSkipped;
    uint32_t BlitTime;
    uint32_t DecodeTime;
    uint32_t SlowestTime;
    uint32_t SecondSlowestTime;
    uint32_t SlowestFrame;
    uint32_t SecondSlowestFrame;
    uint32_t AverageFrame;
    uint32_t MemoryPeak;
    uint32_t ReadSpeed;
    uint32_t RectCount;
    QuorbRect RectQueue[4];
    uint32_t PauseFrame;
    /* Bytes of the file behind the handle as seen at open, so that reads
       of damaged tables can be told apart from real data (0 when unknown). */
    uint32_t FileBytes;
    /* Frame records found damaged so far: a chunk reaching past its record. */
    uint32_t DamagedRecords;
} Quorb;

/* The playback summary, 19 fields in this order. */
typedef struct QuorbSummary {
    uint32_t TotalTime;
    uint32_t FrameTime;
    uint32_t OpenTime;
    uint32_t FramesDecoded;
    uint32_t FramesSkipped;
    uint32_t SoundSkips;
    uint32_t BlitTime;
    uint32_t PlaybackReadTime;
    uint32_t DecodeTime;
    uint32_t BackgroundTime;
    uint32_t ReadRate;
    uint32_t SlowestTime;
    uint32_t SecondSlowestTime;
    uint32_t SlowestFrame;
    uint32_t SecondSlowestFrame;
    uint32_t AverageFrame;
    uint32_t MemoryPeak;
    uint32_t ExtraBufferSize;
    uint32_t ExtraBufferPeak;
} QuorbSummary;

/* Opening and closing. */
QUORB_PUBLIC Quorb *QuorbOpen(const void *source, uint32_t flags, uint32_t extraBuffer);
QUORB_PUBLIC void QuorbClose(Quorb *handle);
QUORB_PUBLIC void QuorbSetReadSpeed(uint32_t bytesPerSecond);
QUORB_PUBLIC void QuorbSetFrameRate(int32_t rate);

/* Where frames go. */
QUORB_PUBLIC void QuorbSetDestination(Quorb *handle, int32_t x, int32_t y, int32_t pitch,
                                      int32_t bufferHeight, void *buffer, uint32_t format);

/* The frame cycle. */
QUORB_PUBLIC uint8_t QuorbDecodeFrame(Quorb *handle);
QUORB_PUBLIC void QuorbAdvance(Quorb *handle);
QUORB_PUBLIC int32_t QuorbMustWait(Quorb *handle);
QUORB_PUBLIC int32_t QuorbSoundOn(Quorb *handle, int32_t on);
QUORB_PUBLIC void QuorbGetSummary(Quorb *handle, QuorbSummary *summary);

/* Colours and changed areas. */
QUORB_PUBLIC void QuorbRemapColors(Quorb *handle, const void *palette, uint32_t count, uint32_t layout);
QUORB_PUBLIC int32_t QuorbNextChangedRect(Quorb *handle, uint32_t mode);

/* Sound drivers and the processor switch. */
QUORB_PUBLIC uint8_t QuorbUseWaveOut(void);
QUORB_PUBLIC uint8_t QuorbUseDirectSound(void *directSound);
QUORB_PUBLIC void QuorbDirectSoundWindow(void *window);
QUORB_PUBLIC int32_t QuorbUseMMX(int32_t setting);

#ifdef __cplusplus
}
#endif

#endif
