/* blit_frame IN.ppm OUT.ppm 8|16: a program that uses the blit library
 * alone. It turns a binary PPM of at most 256 colours into palette indices,
 * doubles it with QuorbBlit, 8-bit or into 5-6-5 pixels, and writes the
 * result as a PPM again (16-bit channels widened back to 8 bits). */
#include <quorb/quorbblit.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint8_t palette[256 * 3];
static unsigned colours = 0;

/* Palette entries are handed out in the order colours first appear, so the first pixel gets index
   0. The search comes before the capacity check, so a known colour is still found when all 256
   entries are taken; only a 257th colour gives -1. */
static int index_of(const uint8_t *rgb) {
    for (unsigned i = 0; i < colours; ++i)
        if (memcmp(&palette[i * 3], rgb, 3) == 0) return (int)i;
    if (colours == 256) return -1;
    memcpy(&palette[colours * 3], rgb, 3);
    return (int)colours++;
}

int main(int argc, char **argv) {
    if (argc != 4 || (strcmp(argv[3], "8") != 0 && strcmp(argv[3], "16") != 0)) {
        fprintf(stderr, "usage: blit_frame IN.ppm OUT.ppm 8|16\n");
        return 2;
    }
    int wide = strcmp(argv[3], "16") == 0;
    FILE *in = fopen(argv[1], "rb");
    unsigned width = 0, height = 0, depth = 0;
    /* fgetc takes the single white-space byte after the depth; left in the stream, it would shift
       every colour channel by one. */
    if (!in || fscanf(in, "P6 %u %u %u", &width, &height, &depth) != 3 || depth != 255 || fgetc(in) == EOF) {
        fprintf(stderr, "blit_frame: cannot read %s\n", argv[1]);
        return 1;
    }
    size_t pixels = (size_t)width * height;
    uint8_t *rgb = malloc(pixels * 3), *source = malloc(pixels);
    /* Rows are twice as wide and follow each other without padding: 100 pixels give a pitch of 200
       bytes, or 400 in 16-bit mode. The output loop relies on this to index straight through. */
    size_t bytes = wide ? 2 : 1, pitch = 2 * width * bytes;
    uint8_t *dest = calloc(pitch * 2 * height, 1);
    if (!rgb || !source || !dest || fread(rgb, 3, pixels, in) != pixels) return 1;
    fclose(in);
    for (size_t i = 0; i < pixels; ++i) {
        int index = index_of(&rgb[i * 3]);
        if (index < 0) return 1;
        source[i] = (uint8_t)index;
    }

    BlitContext *context = QuorbBlitOpen(BlitFlagDouble | (wide ? BlitFormatRgb16 : 0));
    if (!context) return 1;
    QuorbBlitSetPalette(context, palette, 0);
    QuorbBlit(context, dest, (int32_t)pitch, 0, 0, source, (int32_t)width, 0, 0, (int32_t)width, (int32_t)height);
    char mode[31];
    fprintf(stderr, "blit_frame: %s\n", QuorbBlitString(context, mode));
    QuorbBlitClose(context);

    FILE *out = fopen(argv[2], "wb");
    if (!out) return 1;
    fprintf(out, "P6\n%u %u\n255\n", 2 * width, 2 * height);
    for (size_t i = 0; i < 4 * pixels; ++i) {
        uint8_t pixel[3];
        if (wide) {
            /* Pixels lie low byte first. Widening fills the lower bits with zeros, so 0xFFFF
               becomes 248, 252, 248. */
            unsigned p = dest[2 * i] | (unsigned)dest[2 * i + 1] << 8;
            pixel[0] = (uint8_t)((p >> 11) << 3);
            pixel[1] = (uint8_t)(((p >> 5) & 63) << 2);
            pixel[2] = (uint8_t)((p & 31) << 3);
        } else {
            memcpy(pixel, &palette[dest[i] * 3], 3);
        }
        fwrite(pixel, 1, 3, out);
    }
    free(rgb);
    free(source);
    free(dest);
    /* Closing flushes buffered output, so a late write error still reaches the exit code. */
    return fclose(out) == 0 ? 0 : 1;
}
