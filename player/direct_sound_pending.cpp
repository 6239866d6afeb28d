// Stand-in until the sound drivers provide QuorbUseDirectSound: DirectSound
// is never available, so /Z leaves UseDirectSound at 0. The build drops this
// file by itself once sound/ defines the function.
#include "quorb/quorb.h"

extern "C" uint8_t QuorbUseDirectSound(void*) { return 0; }
