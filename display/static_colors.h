// A 256-colour screen's usual 20 static colours: 10 at each end, the rest
// black. Back-ends without a system palette of their own start from it.
#pragma once

#include <cstdint>

void StandardStaticColors(uint8_t* rgb768);

// What a screen without a hardware palette offers for remapping to: the
// static colours at both ends, a 6 x 6 x 6 colour cube and a grey ramp
// between them.
void StandInSystemPalette(uint8_t* rgb768);
