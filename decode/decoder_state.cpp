/*
 * Defines storage for the 16-bit colour table shared across handles.
 */
#include "decode/decoder_state.h"

uint16_t DecoderColor16Table[256];
