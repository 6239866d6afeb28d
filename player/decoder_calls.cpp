#include "player/decoder_calls.h"

DecoderCalls RealDecoderCalls() {
    return DecoderCalls{QuorbOpen,        QuorbClose,       QuorbSetReadSpeed, QuorbSetFrameRate,
                        QuorbSetDestination, QuorbDecodeFrame, QuorbAdvance,   QuorbMustWait,
                        QuorbSoundOn,     QuorbGetSummary,  QuorbRemapColors,  QuorbNextChangedRect,
                        QuorbDirectSoundWindow, QuorbUseMMX};
}

DecoderCalls PlayerDecoder = RealDecoderCalls();
