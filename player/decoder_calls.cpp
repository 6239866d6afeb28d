/*
 * Fills the table through which the player calls the decoder.
 */
#include "player/decoder_calls.h"

#include "sound/handle_controls.h"

DecoderCalls RealDecoderCalls() {
    // Filled by position, so the order must match the fields of DecoderCalls; swapping two of the
    // same type, such as Close and Advance, would still compile.
    return DecoderCalls{QuorbOpen,        QuorbClose,       QuorbSetReadSpeed, QuorbSetFrameRate,
                        QuorbSetDestination, QuorbDecodeFrame, QuorbAdvance,   QuorbMustWait,
                        QuorbSoundOn,     QuorbGetSummary,  QuorbRemapColors,  QuorbNextChangedRect,
                        QuorbDirectSoundWindow, QuorbUseMMX,
                        HandleSeekStart, HandleSeekNote, HandleSeek, HandlePrimeSound,
                        HandleSetVolume, HandleSoundLeft, HandleTimeUntilDue};
}

DecoderCalls PlayerDecoder = RealDecoderCalls();
