/* The public blit header used from C: open, convert one doubled pixel,
 * describe, close. Returns the pixel written, or -1. */
#include <string.h>

#include "quorb/quorbblit.h"

int QuorbBlitUsedFromC(char *text) {
    unsigned char dest[4] = {0, 0, 0, 0};
    const unsigned char source = 42;
    BlitContext *context = QuorbBlitOpen(BlitFlagDouble);
    if (!context) return -1;
    QuorbBlit(context, dest, 2, 0, 0, &source, 1, 0, 0, 1, 1);
    QuorbBlitString(context, text);
    QuorbBlitClose(context);
    return memcmp(dest, "\x2A\x2A\x2A\x2A", 4) == 0 ? dest[0] : -1;
}
