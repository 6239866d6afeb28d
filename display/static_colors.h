// A 256-colour screen's usual 20 static colours: 10 at each end, the rest
// black. Back-ends without a system palette of their own start from it.
#pragma once

#include <cstdint>

void StandardStaticColors(uint8_t* rgb768);
