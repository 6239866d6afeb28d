/* decode_frames FILE.Qrb DIR: decodes every frame of a Quorbel file through
 * libquorb and writes each as DIR/frame-00000.ppm, ... (binary PPM, the
 * frame's palette applied). Build it against the installed library:
 *
 *   cc decode_frames.c $(pkg-config --cflags --libs quorb) -o decode_frames
 */
#include <quorb/quorb.h>

#include <stdio.h>
#include <stdlib.h>

static int write_ppm(const char *path, const Quorb *video, const uint8_t *picture) {
    FILE *out = fopen(path, "wb");
    if (!out) return 0;
    fprintf(out, "P6\n%u %u\n255\n", (unsigned)video->Width, (unsigned)video->Height);
    for (uint32_t i = 0; i < video->Width * video->Height; ++i)
        fwrite(&video->Palette[picture[i] * 3], 1, 3, out);
    return fclose(out) == 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: decode_frames FILE.Qrb DIR\n");
        return 2;
    }
    /* As fast as the decoder goes, no frame skipped, no sound tracks. */
    QuorbSetFrameRate(0);
    Quorb *video = QuorbOpen(argv[1], QUORB_OPEN_FRAME_RATE_OVERRIDE | QUORB_OPEN_NEVER_SKIP, 0xFFFFFFFFu);
    if (!video) {
        fprintf(stderr, "decode_frames: cannot open %s\n", argv[1]);
        return 1;
    }
    /* Width and Height are the frame as shown (after any height scaling). */
    uint8_t *picture = calloc((size_t)video->Width * video->Height, 1);
    if (!picture) {
        QuorbClose(video);
        return 1;
    }
    QuorbSetDestination(video, 0, 0, (int32_t)video->Width, (int32_t)video->Height, picture, 0);

    int status = 0;
    uint32_t frames = video->Frames;
    for (uint32_t shown = 0; shown < frames; ++shown) {
        QuorbDecodeFrame(video);
        char path[4096];
        snprintf(path, sizeof path, "%s/frame-%05u.ppm", argv[2], (unsigned)shown);
        if (!write_ppm(path, video, picture)) {
            fprintf(stderr, "decode_frames: cannot write %s\n", path);
            status = 1;
            break;
        }
        if (shown + 1 < frames) QuorbAdvance(video);
    }
    printf("%u frames of %ux%u\n", (unsigned)frames, (unsigned)video->Width, (unsigned)video->Height);
    QuorbClose(video);
    free(picture);
    return status;
}
